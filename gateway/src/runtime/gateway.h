// A whole gateway: executor, application and listener. main() runs one in
// the foreground; tests run one on a background thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/config.h"
#include "runtime/data_dir.h"

namespace boost::asio {
class io_context;
}

namespace korvel::app {
class App;
}
namespace korvel::net {
class Server;
}

namespace korvel::runtime {

class Gateway {
 public:
  // Makes the data folder ready and takes its lock, loads or creates the
  // access token when the config has none, opens the data and starts
  // listening; nothing (with `error`) on failure.
  static std::unique_ptr<Gateway> create(app::Config config, std::string& error);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  std::uint16_t port() const { return port_; }
  const app::Config& config() const;

  // Runs on the calling thread until SIGINT or SIGTERM (0), or until the
  // gateway cannot go on (1, with the reason printed).
  int run_until_signal();
  // Runs on a thread of its own until stop().
  void start_background();
  // Stops serving and waits for the background thread; safe from any thread.
  void stop();
  // Why the gateway stopped on its own (empty while it serves).
  std::string failure() const;

 private:
  Gateway();
  // Runs the executor; a handler that throws is reported and the executor
  // goes on, so no exception ends the process.
  void run();
  std::unique_ptr<DataDirLock> lock_;
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<app::App> app_;
  std::unique_ptr<net::Server> server_;
  // The tailnet share's token-only listener, while it is open.
  std::unique_ptr<net::Server> tunnel_server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::string failure_;
};

}  // namespace korvel::runtime
