#include "app/app.h"

#include <iostream>

#include "app/context.h"
#include "http/access_policy.h"
#include "routes/routes.h"

namespace korvel::app {

namespace fs = std::filesystem;

std::unique_ptr<App> App::create(boost::asio::io_context& io, Config config, std::string& error) {
  std::error_code ec;
  fs::create_directories(config.data_dir, ec);
  if (ec) {
    error = "cannot create data directory " + config.data_dir.string() + ": " + ec.message();
    return nullptr;
  }
  fs::permissions(config.data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (config.workspace_dir.empty()) config.workspace_dir = config.data_dir / "workspace";
  fs::create_directories(config.workspace_dir, ec);
  auto store = store::Store::open((config.data_dir / "gateway.db").string(), error);
  if (!store) return nullptr;
  return std::unique_ptr<App>(new App(io, std::move(config), std::move(store)));
}

App::App(boost::asio::io_context& io, Config config, std::unique_ptr<store::Store> store)
    : config_(std::move(config)),
      store_(std::move(store)),
      threads_(*store_),
      agent_(io, hub_, threads_, config_.agent_delay, config_.workspace_dir),
      static_files_(config_.ui_dir) {
  seed_ = [this] { routes::seed_models(*store_); };
  seed_();
  // The route modules keep a reference to this context for the App's life.
  context_holder_ =
      std::make_unique<Context>(Context{config_, *store_, hub_, threads_, agent_, restart_, seed_});
  Context* ctx = context_holder_.get();
  routes::register_system(router_, *ctx);
  routes::register_threads(router_, *ctx);
  routes::register_models(router_, *ctx);
  routes::register_settings(router_, *ctx);
  routes::register_grow(router_, *ctx);
  routes::register_agent_work(router_, *ctx);
  routes::register_desktop(router_, *ctx);
  if (config_.test_hooks) routes::register_test_hooks(router_, *ctx);
}

App::~App() { agent_.cancel_all(); }

http::Response App::handle(http::Request& req) {
  http::Response res;
  if (req.method == "OPTIONS") {
    return http::preflight_response(req);
  }
  auto decision = http::decide_access(req, config_.token);
  if (!decision.allowed) {
    res = http::error_response(decision.status, decision.error);
  } else {
    try {
      res = dispatch(req);
    } catch (const std::exception& e) {
      std::cerr << "korvel-devgateway: " << req.method << " " << req.path << " failed: " << e.what()
                << "\n";
      res = http::error_response(500, "internal error");
    }
  }
  http::add_cors_headers(req, res);
  if (http::classify(req) != http::Area::interface_file && !res.find_header("Cache-Control")) {
    res.set_header("Cache-Control", "no-store");
  }
  return res;
}

http::Response App::dispatch(http::Request& req) {
  switch (http::classify(req)) {
    case http::Area::health:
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

std::optional<http::Response> App::check_live_upgrade(const http::Request& req) {
  auto decision = http::decide_access(req, config_.token);
  if (decision.allowed) return std::nullopt;
  auto res = http::error_response(decision.status, decision.error);
  http::add_cors_headers(req, res);
  return res;
}

live::ClientId App::live_opened(std::weak_ptr<live::LiveClient> client) {
  return hub_.add(std::move(client));
}

void App::live_text(live::ClientId id, const std::string& text) {
  try {
    agent_.on_frame(id, text);
  } catch (const std::exception& e) {
    std::cerr << "korvel-devgateway: live frame failed: " << e.what() << "\n";
    hub_.send(id, {{"type", "error"}, {"error", "internal error"}});
  }
}

void App::live_closed(live::ClientId id) { hub_.remove(id); }

}  // namespace korvel::app
