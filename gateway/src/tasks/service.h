// Agent tasks as the gateway keeps them: the actions that move them, their
// runs (through the runner's jobs), discussions and the morning briefing.
// Everything runs on the network thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <boost/asio/steady_timer.hpp>

#include <nlohmann/json.hpp>

#include "app/context.h"
#include "runner/jobs.h"
#include "tasks/briefing.h"
#include "todos/attachments.h"
#include "util/outcome.h"

namespace korvel::tasks {

using Json = nlohmann::json;
using util::Outcome;

class Service : public std::enable_shared_from_this<Service> {
 public:
  explicit Service(app::Context& ctx);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Tells the runner to report job events here.
  void listen_to_jobs();

  Json list() const;
  // POST /api/agent-tasks/{id}/{action}.
  Outcome act(const std::string& id, const std::string& action, const Json& body);
  // Stops the task's live job first.
  Outcome remove(const std::string& id);
  Outcome discussion(const std::string& id) const;
  void on_job_event(const Json& job, runner::Event event);

  // Starts a generation; 409 while one runs.
  Outcome generate(const Json& body);
  Json latest_briefing() const;
  void set_generation_delay(std::chrono::milliseconds delay) { generation_delay_ = delay; }

 private:
  std::optional<Json> find(const std::string& id) const;
  std::optional<Json> connection(const std::string& id) const;
  // Stores the task and tells every client; the stored record as clients see it.
  Json save(Json task, const std::string& previous_status);

  Outcome change_status(Json task, const std::string& next, const Json& body);
  Outcome update(Json task, const Json& body);
  Outcome run(Json task, const Json& body);
  Outcome finish_turn(Json task);
  Outcome checkout(Json task);
  Outcome return_from_checkout(Json task);
  Outcome discuss(Json task, const Json& body);
  Outcome continue_session(Json task, const Json& body);
  // Asks the builder's model for the proposals, when one holds the role.
  void draft_proposals(const GenerateRequest& request, const std::string& project);
  // `answer`: the builder model's, or nothing for the scripted drafts.
  void finish_generation(const GenerateRequest& request, const std::string& project,
                         const std::optional<std::string>& answer);
  std::set<std::string> dismissed_titles() const;

  app::Context& ctx_;
  todos::AttachmentFolder files_;
  boost::asio::steady_timer timer_;
  std::chrono::milliseconds generation_delay_{400};
  bool generating_ = false;
};

}  // namespace korvel::tasks
