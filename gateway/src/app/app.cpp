/*
 * Builds the gateway application and routes each HTTP request and live-channel frame. App::create
 * checks the data folder and creates the database file owner-only. It then opens the store and two
 * worker pools: one for slow reads and a one-thread pool for long jobs. The constructor wires the
 * agent, seeds model defaults, registers the route modules against one shared Context and recovers
 * jobs. handle() answers preflights, enforces the access token and refuses API writes during a
 * restore before it picks a lane. Deferred handlers answer later through a callback. Worker lanes
 * run off the network thread and post their answer back through io_. Everything else is dispatched
 * inline. Live frames are queued behind the agent and refused while a restore runs.
 */
#include "app/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <iostream>
#include <thread>
#include <utility>

#include "app/context.h"
#include "http/access_policy.h"
#include "routes/routes.h"

namespace korvel::app {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {
// Slow reads at once: half the cores, so one is always left to the network
// thread; and how many may wait for a worker.
std::size_t worker_threads() {
  // At most 4 threads: 8 or 16 cores give 4, 2 cores give 1. A hardware_concurrency of 0 is raised
  // to 1 by the lower bound.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
}
// The queue limit handed to the slow-read pool. When post refuses a job, handle() answers 503.
constexpr std::size_t kMaxWaitingJobs = 256;
// Long jobs (backups, restores) have a thread of their own and queue briefly.
constexpr std::size_t kLongJobThreads = 1;
constexpr std::size_t kMaxWaitingLongJobs = 4;

// Any method other than GET, HEAD and OPTIONS counts as a write for the restore check.
bool writes(const http::Request& req) {
  return req.method != "GET" && req.method != "HEAD" && req.method != "OPTIONS";
}
}  // namespace

std::unique_ptr<App> App::create(boost::asio::io_context& io, Config config, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(config.data_dir, ec)) {
    error = "the data folder " + config.data_dir.string() + " does not exist";
    return nullptr;
  }
  // An empty workspace path defaults to <data>/workspace.
  if (config.workspace_dir.empty()) config.workspace_dir = config.data_dir / "workspace";
  fs::create_directories(config.workspace_dir, ec);
  const fs::path db_file = config.data_dir / "gateway.db";
  // A new database (and its journal files, which take its mode) is the owner's alone.
  int fd = ::open(db_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // With O_EXCL an existing file makes open fail and keeps its mode. The descriptor only creates
  // the file and is closed at once before the store opens it.
  if (fd >= 0) ::close(fd);
  // Each failing step returns null with error already filled in by the call that failed.
  auto store = store::Store::open(db_file.string(), error);
  if (!store) return nullptr;
  auto workers = Workers::start(db_file.string(), worker_threads(), kMaxWaitingJobs, error);
  if (!workers) return nullptr;
  auto long_workers = Workers::start(db_file.string(), kLongJobThreads, kMaxWaitingLongJobs, error);
  if (!long_workers) return nullptr;
  try {
    return std::unique_ptr<App>(new App(io, std::move(config), std::move(store), std::move(workers),
                                        std::move(long_workers)));
  } catch (const std::exception& e) {
    // Seeding the defaults writes to the database.
    error = std::string("cannot prepare the database: ") + e.what();
    return nullptr;
  }
}

// threads_, engine_, agent_ and jobs_ take references to store_ and config_, so those two must
// already be initialized when these run.
App::App(boost::asio::io_context& io, Config config, std::unique_ptr<store::Store> store,
         std::unique_ptr<Workers> workers, std::unique_ptr<Workers> long_workers)
    : io_(io),
      config_(std::move(config)),
      store_(std::move(store)),
      threads_(*store_),
      engine_(io, *store_, config_),
      agent_(io, hub_, threads_, config_.agent_delay, config_.workspace_dir, engine_, *store_),
      jobs_(io, config_, *store_, hub_, clock_),
      static_files_(config_.ui_dir),
      listeners_(std::make_unique<Listeners>()),
      workers_(std::move(workers)),
      long_workers_(std::move(long_workers)) {
  agent_.use_skills(skill_runners_);
  // Terminal acknowledgements from the agent pass the client, job and output offset on to jobs_.
  agent_.set_terminal_ack([this](live::ClientId client, const std::string& job, std::uint64_t offset) {
    jobs_.acknowledge(client, job, offset);
  });
  // Kept as a callable in the Context so route code can run the seeding again.
  seed_ = [this] { routes::seed_models(*store_); };
  seed_();
  // The route modules keep a reference to this context for the App's life.
  context_holder_ = std::make_unique<Context>(Context{config_, io_, clock_, *store_, hub_, threads_,
                                                      agent_, skill_runners_, jobs_, restart_,
                                                      seed_, *listeners_, restoring_, engine_});
  Context* ctx = context_holder_.get();
  routes::register_system(router_, *ctx);
  routes::register_threads(router_, *ctx);
  routes::register_models(router_, *ctx);
  routes::register_settings(router_, *ctx);
  routes::register_grow(router_, *ctx);
  routes::register_agent_work(router_, *ctx);
  routes::register_desktop(router_, *ctx);
  routes::register_todos(router_, *ctx);
  routes::register_memos(router_, *ctx);
  routes::register_diary(router_, *ctx);
  routes::register_schedules(router_, *ctx);
  routes::register_tasks(router_, *ctx);
  routes::register_runner_jobs(router_, *ctx);
  routes::register_connections(router_, *ctx);
  routes::register_projects(router_, *ctx);
  routes::register_access(router_, *ctx);
  routes::register_backup(router_, *ctx);
  routes::register_skills(router_, *ctx);
  jobs_.recover();
  if (config_.test_hooks) routes::register_test_hooks(router_, *ctx);
}

// The pools stop first, so no worker thread runs a handler while the agent and jobs are torn down.
App::~App() {
  stop_workers();
  agent_.cancel_all();
  jobs_.stop_all();
}

void App::stop_workers() {
  if (workers_) workers_->stop();
  if (long_workers_) long_workers_->stop();
}

// Every answer gets CORS headers. All but interface files get Cache-Control: no-store unless the
// handler set its own.
void App::finish(const http::Request& req, http::Response& res) const {
  http::add_cors_headers(req, res);
  if (http::classify(req) != http::Area::interface_file && !res.find_header("Cache-Control")) {
    res.set_header("Cache-Control", "no-store");
  }
}

namespace {
// An exception in a handler becomes a logged 500 instead of escaping the worker thread.
http::Response run_handler(const http::Handler& handler, http::Request& req) {
  try {
    return handler(req);
  } catch (const std::exception& e) {
    std::cerr << "korvel-devgateway: " << req.method << " " << req.path << " failed: " << e.what()
              << "\n";
    return http::error_response(500, "internal error");
  }
}
}  // namespace

void App::handle(http::Request req, std::function<void(http::Response)> done) {
  // Preflights are answered before the token check, since browsers send them without credentials.
  if (req.method == "OPTIONS") return done(http::preflight_response(req));
  http::Response res;
  auto decision = http::decide_access(req, config_.token);
  if (!decision.allowed) {
    res = http::error_response(decision.status, decision.error);
    finish(req, res);
    return done(std::move(res));
  }
  // Only API writes are refused during a restore; reads, interface files and the health check
  // still pass.
  if (restoring_ && writes(req) && http::classify(req) == http::Area::api) {
    res = http::error_response(
        409, "a backup is being restored; send this again once the restore has finished");
    finish(req, res);
    return done(std::move(res));
  }
  const http::Handler* handler = nullptr;
  const http::Deferred* deferred = nullptr;
  auto lane = http::Router::Lane::network;
  // A request outside the API, or with no matching route, keeps the network lane and falls through
  // to dispatch, which gives 404 or 405.
  const bool api = http::classify(req) == http::Area::api &&
                   router_.find(req, &handler, &lane, &deferred) == http::Router::Match::found;
  if (api && lane == http::Router::Lane::deferred) {
    auto shared = std::make_shared<http::Request>(std::move(req));
    // answered lets only the first response through, even if a deferred handler calls back twice
    // or calls after the catch already answered.
    auto answered = std::make_shared<bool>(false);
    auto answer = [this, shared, answered, done](http::Response r) {
      if (std::exchange(*answered, true)) return;
      finish(*shared, r);
      done(std::move(r));
    };
    try {
      (*deferred)(*shared, answer);
    } catch (const std::exception& e) {
      std::cerr << "korvel-devgateway: " << shared->method << " " << shared->path
                << " failed: " << e.what() << "\n";
      answer(http::error_response(500, "internal error"));
    }
    return;
  }
  if (api && lane != http::Router::Lane::network) {
    // Slow reads and long jobs go to a worker; the answer comes back to this thread.
    auto shared = std::make_shared<http::Request>(std::move(req));
    // The long_job lane goes to the one-thread pool; any other non-network lane goes to the
    // slow-read pool.
    Workers& workers = lane == http::Router::Lane::long_job ? *long_workers_ : *workers_;
    const bool queued = workers.post([this, shared, handler, done] {
      http::Response answer = run_handler(*handler, *shared);
      finish(*shared, answer);
      // The answer is built and finished on the worker, but done() is invoked through io_.
      asio::post(io_, [done, answer = std::move(answer)]() mutable { done(std::move(answer)); });
    });
    if (queued) return;
    // When the job is not queued, the request is answered at once with 503.
    res = http::error_response(503, "the gateway is busy; try again shortly");
    finish(*shared, res);
    return done(std::move(res));
  }
  try {
    res = dispatch(req);
  } catch (const std::exception& e) {
    std::cerr << "korvel-devgateway: " << req.method << " " << req.path << " failed: " << e.what()
              << "\n";
    res = http::error_response(500, "internal error");
  }
  finish(req, res);
  done(std::move(res));
}

// The health check, interface files and the live path are answered without the router; API and
// local-file paths look up a route.
http::Response App::dispatch(http::Request& req) {
  switch (http::classify(req)) {
    case http::Area::health:
      // clients is the number of live clients the hub currently holds.
      return http::json_response(200, {{"ok", true}, {"clients", hub_.count()}});
    case http::Area::interface_file:
      return static_files_.serve(req);
    case http::Area::live_channel:
      return http::error_response(426, "the live channel needs a WebSocket upgrade");
    case http::Area::api:
    case http::Area::local_file:
      break;
  }
  const http::Handler* handler = nullptr;
  switch (router_.find(req, &handler)) {
    case http::Router::Match::found:
      return (*handler)(req);
    case http::Router::Match::wrong_method:
      return http::error_response(405, "method not allowed");
    case http::Router::Match::not_found:
      break;
  }
  return http::error_response(404, "unknown endpoint");
}

// Only access is checked before a WebSocket upgrade. nullopt lets the upgrade go ahead; otherwise
// the refusal carries CORS headers.
std::optional<http::Response> App::check_live_upgrade(const http::Request& req) {
  auto decision = http::decide_access(req, config_.token);
  if (decision.allowed) return std::nullopt;
  auto res = http::error_response(decision.status, decision.error);
  http::add_cors_headers(req, res);
  return res;
}

// The returned id names this client in later live_text and live_closed calls.
live::ClientId App::live_opened(std::weak_ptr<live::LiveClient> client, util::Lang lang) {
  return hub_.add(std::move(client), lang);
}

void App::live_text(live::ClientId id, std::string text) {
  // A frame may start a turn (a store write, a model request): it waits its
  // turn behind the connections ready now.
  agent_.later([this, id, text = std::move(text)] {
    // restoring_ is read when the frame runs, not when it arrived, so a restore that began in
    // between still blocks it.
    if (restoring_) {
      hub_.send(id, {{"type", "error"},
                     {"error",
                      "a backup is being restored; send this again once it has finished"}});
      return;
    }
    try {
      agent_.on_frame(id, text);
    } catch (const std::exception& e) {
      // A failing frame is logged and answered with an error frame to that client only.
      std::cerr << "korvel-devgateway: live frame failed: " << e.what() << "\n";
      hub_.send(id, {{"type", "error"}, {"error", "internal error"}});
    }
  });
}

void App::live_closed(live::ClientId id) { hub_.remove(id); }

}  // namespace korvel::app
