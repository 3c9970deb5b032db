#include "runtime/gateway.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>

#include "app/app.h"
#include "net/server.h"

namespace korvel::runtime {

namespace asio = boost::asio;

Gateway::Gateway() : io_(std::make_unique<asio::io_context>(1)) {}

Gateway::~Gateway() {
  stop();
  // Connections go before the application they call into.
  server_.reset();
  io_->restart();
  io_->poll();
  app_.reset();
}

std::unique_ptr<Gateway> Gateway::create(app::Config config, std::string& error) {
  std::unique_ptr<Gateway> gw(new Gateway());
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
  gw->app_->set_restart([server, pause] { server->restart(pause); });
  return gw;
}

const app::Config& Gateway::config() const { return app_->config(); }

void Gateway::run_until_signal() {
  asio::signal_set signals(*io_, SIGINT, SIGTERM);
  signals.async_wait([this](const boost::system::error_code& ec, int) {
    if (ec) return;
    server_->stop();
    io_->stop();
  });
  io_->run();
}

void Gateway::start_background() {
  thread_ = std::thread([this] { io_->run(); });
}

void Gateway::stop() {
  if (!io_->stopped()) {
    asio::post(*io_, [this] {
      server_->stop();
      io_->stop();
    });
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace korvel::runtime
