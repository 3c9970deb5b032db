/*
 * Assembles and runs a gateway on one io_context. create performs the startup steps in a fixed
 * order, each aborting with `error`: data folder, lock, recovery of an interrupted restore, token,
 * application, main listener. It then wires the application's callbacks for restart, port lookup
 * and the on-demand tunnel listener back to this object. Listeners are stopped from handlers on
 * the io_context: the signal handler, the fatal-error handler or a task posted by stop(). The
 * destructor tears parts down with connections before the application.
 */
#include "runtime/gateway.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <iostream>
#include <vector>

#include "app/app.h"
#include "app/context.h"
#include "backup/data_backup.h"
#include "net/server.h"

namespace korvel::runtime {

namespace asio = boost::asio;

// The concurrency hint 1 tells Asio that a single thread runs this executor.
Gateway::Gateway() : io_(std::make_unique<asio::io_context>(1)) {}

// stop() joins any background thread first, so no handler runs during teardown. After the servers
// are reset, restart and poll run whatever handlers are still queued while the App they call into
// still exists.
Gateway::~Gateway() {
  stop();
  if (app_) app_->stop_workers();
  // Connections go before the application they call into.
  tunnel_server_.reset();
  server_.reset();
  io_->restart();
  io_->poll();
  app_.reset();
}

std::unique_ptr<Gateway> Gateway::create(app::Config config, std::string& error) {
  std::unique_ptr<Gateway> gw(new Gateway());
  std::string warning;
  // Each early return destroys gw, so a lock already taken is released again.
  if (!prepare_data_dir(config.data_dir, error, warning)) return nullptr;
  if (!warning.empty()) std::cerr << "korvel-devgateway: " << warning << std::endl;
  gw->lock_ = DataDirLock::acquire(config.data_dir, error);
  if (!gw->lock_) return nullptr;
  // Before the database is opened: a restore cut short is undone.
  std::vector<std::string> notes;
  // recover runs only once the lock is held, so two gateways never repair the same folder
  // together.
  if (auto failure = backup::recover(config.data_dir, notes)) {
    error = *failure;
    return nullptr;
  }
  for (const auto& note : notes) std::cerr << "korvel-devgateway: " << note << std::endl;
  if (config.token.empty()) {
    auto token = load_or_create_token(config.data_dir, error);
    if (!token) return nullptr;
    config.token = *token;
  }
  gw->app_ = app::App::create(*gw->io_, std::move(config), error);
  if (!gw->app_) return nullptr;
  gw->server_ = std::make_unique<net::Server>(*gw->io_, *gw->app_);
  const auto& cfg = gw->app_->config();
  if (auto failure = gw->server_->listen(cfg.host, cfg.port)) {
    error = *failure;
    return nullptr;
  }
  gw->port_ = gw->server_->port();
  net::Server* server = gw->server_.get();
  auto pause = cfg.restart_pause;
  // The callbacks hold raw pointers, not ownership. The destructor stops the workers and servers
  // before the App that stores these callbacks is destroyed.
  gw->app_->set_restart([server, pause] { server->restart(pause); });
  Gateway* self = gw.get();
  auto& listeners = gw->app_->listeners();
  listeners.main_port = [self] { return self->port_; };
  // The tunnel listener is made on first open and reused afterwards. It binds to loopback on a
  // port the system picks, and a failed listen leaves no listener behind.
  listeners.open_tunnel = [self](std::uint16_t& port) -> std::optional<std::string> {
    if (!self->tunnel_server_) {
      self->tunnel_server_ =
          std::make_unique<net::Server>(*self->io_, *self->app_, net::Admission::token_only);
      if (auto failure = self->tunnel_server_->listen("127.0.0.1", 0)) {
        self->tunnel_server_.reset();
        return failure;
      }
    }
    port = self->tunnel_server_->port();
    return std::nullopt;
  };
  listeners.close_tunnel = [self] { self->tunnel_server_.reset(); };
  // The reason is stored under the mutex because failure() may be read from another thread.
  // Stopping the executor then makes run() return.
  gw->server_->on_fatal([self](const std::string& reason) {
    {
      std::lock_guard lock(self->mutex_);
      self->failure_ = reason;
    }
    self->server_->stop();
    self->io_->stop();
  });
  return gw;
}

const app::Config& Gateway::config() const { return app_->config(); }

std::string Gateway::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

// io_context::run exits by exception when a handler throws. The loop reports it and resumes,
// returning only when run ends normally.
void Gateway::run() {
  for (;;) {
    try {
      io_->run();
      return;
    } catch (const std::exception& e) {
      std::cerr << "korvel-devgateway: a step failed and was skipped: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "korvel-devgateway: a step failed and was skipped" << std::endl;
    }
  }
}

int Gateway::run_until_signal() {
  asio::signal_set signals(*io_, SIGINT, SIGTERM);
  // The first SIGINT or SIGTERM stops both listeners and the executor. failure() then tells a
  // signal stop (0) from a fatal one (1).
  signals.async_wait([this](const boost::system::error_code& ec, int) {
    if (ec) return;
    server_->stop();
    if (tunnel_server_) tunnel_server_->stop();
    io_->stop();
  });
  run();
  const std::string reason = failure();
  if (reason.empty()) return 0;
  std::cerr << "korvel-devgateway: " << reason << std::endl;
  return 1;
}

void Gateway::start_background() {
  thread_ = std::thread([this] { run(); });
}

void Gateway::stop() {
  if (!io_->stopped()) {
    // The stops run as a posted task on the executor's thread. Joining then waits for a background
    // thread to leave run(); with none, this only queues the task.
    asio::post(*io_, [this] {
      // Also run by the destructor of a gateway that never started serving.
      if (server_) server_->stop();
      if (tunnel_server_) tunnel_server_->stop();
      io_->stop();
    });
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace korvel::runtime
