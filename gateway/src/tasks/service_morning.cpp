// The morning briefing: a generation runs a moment on the network thread's
// timer, then stores its drafts and the briefing and announces them.
#include <boost/asio/steady_timer.hpp>

#include <iostream>
#include <set>

#include "tasks/record.h"
#include "tasks/service.h"
#include "util/text.h"

namespace korvel::tasks {

namespace {
constexpr const char* kTasks = "agent-tasks";
}  // namespace

Outcome Service::generate(const Json& body) {
  if (generating_) return Outcome::fail(409, "proposals are being generated already");
  auto check = read_generate_request(body);
  if (!check.error.empty()) return Outcome::fail(400, check.error);
  std::string project;
  if (!check.request.project_connection_id.empty()) {
    auto c = connection(check.request.project_connection_id);
    // An unknown project connection is a bad request (400), not a missing resource.
    if (!c)
      return Outcome::fail(400,
                           "unknown project connection " + check.request.project_connection_id);
    project = text_of(*c, "label");
    // The connection's label names the project. When the label is empty, its name is used instead.
    if (project.empty()) project = text_of(*c, "name");
  }
  // The flag is set before the wait and refuses overlapping generations with 409. It is cleared in
  // finish_generation, or in draft_proposals when the question cannot be built.
  generating_ = true;
  timer_.expires_after(generation_delay_);
  // A weak pointer keeps the pending wait from holding the service alive. If the service is gone
  // when the timer fires, nothing runs.
  std::weak_ptr<Service> weak = weak_from_this();
  timer_.async_wait([weak, request = check.request, project](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto self = weak.lock()) self->draft_proposals(request, project);
  });
  return Outcome::ok({{"started", true}});
}

std::set<std::string> Service::dismissed_titles() const {
  // Proposals the user dismissed are not drafted again while they are kept.
  std::set<std::string> dismissed;
  for (const auto& r : ctx_.store.list(kTasks)) {
    // Titles are compared in ASCII lower case, so a cancelled "Fix Login" also blocks a draft
    // titled "fix login".
    if (text_of(r.data, "status") == "cancelled") {
      dismissed.insert(util::ascii_lower(text_of(r.data, "title")));
    }
  }
  return dismissed;
}

void Service::draft_proposals(const GenerateRequest& request, const std::string& project) {
  // With no model in the builder role, the scripted drafts are used at once and no question is
  // sent.
  if (!ctx_.engine.model_for("builder")) return finish_generation(request, project, std::nullopt);
  std::string question;
  try {
    question = proposals_question(request, project, dismissed_titles());
  } catch (const std::exception& e) {
    std::cerr << "korvel-devgateway: the proposals could not be generated: " << e.what() << "\n";
    generating_ = false;
    return;
  }
  std::weak_ptr<Service> weak = weak_from_this();
  ctx_.engine.ask("builder", proposals_instruction(), question,
                  [weak, request, project](std::optional<std::string> answer) {
                    if (auto self = weak.lock()) self->finish_generation(request, project, answer);
                  });
}

void Service::finish_generation(const GenerateRequest& request, const std::string& project,
                                const std::optional<std::string>& answer) {
  try {
    const auto dismissed = dismissed_titles();
    std::optional<ModelProposals> proposed;
    // read_proposals may yield nothing for an unusable answer; the scripted drafts are used then
    // as well.
    if (answer) proposed = read_proposals(*answer, request, project, dismissed);
    // Without a model's answer the scripted drafts stand in, marked as such.
    const auto drafts = proposed ? proposed->drafts : morning_drafts(request, project, dismissed);
    const auto now = ctx_.clock.now();
    Json created = Json::array();
    Json briefing;
    // The new tasks and the briefing are stored in one transaction. Broadcasts happen only after
    // it commits, so clients never hear of tasks that were rolled back.
    ctx_.store.transaction([&] {
      Json ids = Json::array();
      for (const auto& d : drafts) {
        const std::string id = util::make_id("task-");
        created.push_back(full_task(ctx_.store.put(kTasks, id, new_task(id, d))));
        ids.push_back(id);
      }
      // The briefing id is the local day, so a second generation on the same day is put under the
      // same id as the first.
      briefing = {{"id", local_day(now)},
                  {"summary", proposed ? proposed->summary
                                       : briefing_summary(request, project, drafts.size())},
                  {"by", proposed ? "model" : "scripted"},
                  {"task_ids", ids},
                  {"generated_at", iso_utc(now)}};
      ctx_.store.put(kBriefings, briefing["id"].get<std::string>(), briefing);
    });
    for (const auto& task : created) {
      ctx_.hub.broadcast(
          {{"type", "agent_event"}, {"event", {{"type", "task_created"}, {"task", task}}}});
    }
    ctx_.hub.broadcast({{"type", "agent_event"}, {"event", {{"type", "morning_ready"}}}});
  } catch (const std::exception& e) {
    std::cerr << "korvel-devgateway: the proposals could not be generated: " << e.what() << "\n";
  }
  generating_ = false;
}

Json Service::latest_briefing() const {
  auto list = ctx_.store.list(kBriefings, store::Order::newest_first);
  // Returns JSON null when no briefing was ever stored.
  if (list.empty()) return nullptr;
  return list.front().data;
}

}  // namespace korvel::tasks
