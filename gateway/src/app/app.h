// The gateway's request dispatcher: access rules, the API routes, the
// interface files and the live channel's events. Knows nothing of sockets.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/clock.h"
#include "app/config.h"
#include "app/workers.h"
#include "http/message.h"
#include "http/router.h"
#include "http/static_files.h"
#include "live/agent.h"
#include "live/hub.h"
#include "providers/engine.h"
#include "runner/jobs.h"
#include "skills/runners.h"
#include "store/store.h"
#include "threads/thread_repo.h"

namespace boost::asio {
class io_context;
}

namespace korvel::app {

struct Context;
struct Listeners;

class App {
 public:
  // Opens the data directory and the database; nothing (with `error`) on failure.
  static std::unique_ptr<App> create(boost::asio::io_context& io, Config config,
                                     std::string& error);
  ~App();

  // Answers one request; `done` gets the answer on the executor's thread,
  // at once or (for slow reads, which run on a worker) later.
  void handle(http::Request req, std::function<void(http::Response)> done);
  // Nothing when a WebSocket upgrade of /ws may proceed, else the refusal.
  std::optional<http::Response> check_live_upgrade(const http::Request& req);

  // `lang`: the interface's language the client gave (its `lang` query
  // parameter, else its Accept-Language).
  live::ClientId live_opened(std::weak_ptr<live::LiveClient> client, util::Lang lang);
  void live_text(live::ClientId id, std::string text);
  void live_closed(live::ClientId id);

  void set_restart(std::function<void()> restart) { restart_ = std::move(restart); }
  // Filled in by whoever owns the listeners, once they exist.
  Listeners& listeners() { return *listeners_; }
  // Ends the slow-read workers (waiting jobs are dropped); before destruction.
  void stop_workers();
  const Config& config() const { return config_; }
  std::size_t live_clients() const { return hub_.count(); }

 private:
  App(boost::asio::io_context& io, Config config, std::unique_ptr<store::Store> store,
      std::unique_ptr<Workers> workers, std::unique_ptr<Workers> long_workers);
  http::Response dispatch(http::Request& req);
  // Headers every answer gets.
  void finish(const http::Request& req, http::Response& res) const;

  boost::asio::io_context& io_;
  Config config_;
  std::unique_ptr<store::Store> store_;
  live::Hub hub_;
  threads::ThreadRepo threads_;
  providers::Engine engine_;
  live::Agent agent_;
  Clock clock_;
  skills::Runners skill_runners_;
  runner::Jobs jobs_;
  http::Router router_;
  http::StaticFiles static_files_;
  std::function<void()> restart_;
  std::function<void()> seed_;
  std::unique_ptr<Listeners> listeners_;
  std::unique_ptr<Context> context_holder_;
  std::unique_ptr<Workers> workers_;
  std::unique_ptr<Workers> long_workers_;
  // Set while a restore replaces the data: writes wait for it to end.
  std::atomic<bool> restoring_{false};
};

}  // namespace korvel::app
