// HTTP requests to model servers through libcurl: TLS with the system's CA
// store, proxies from the environment, HTTP/2 where offered, connections
// reused. Transfers run on one worker thread (curl's multi interface); what
// they receive is handed to the owner's executor, so callers never block.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace korvel::providers {

struct HttpRequest {
  std::string method = "POST";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::chrono::milliseconds connect_timeout{10000};
  // The transfer fails once this many bytes of body arrived.
  std::size_t max_bytes = 16 * 1024 * 1024;
};

struct HttpResult {
  int status = 0;            // 0: no answer at all
  bool connect_failed = false;  // nothing listened, or the name did not resolve
  bool too_large = false;
  std::string error;         // empty when the transfer completed
};

struct HttpHandlers {
  // Body bytes as they arrive, with the answer's status.
  std::function<void(int status, std::string bytes)> data;
  std::function<void(const HttpResult&)> done;
};

class HttpClient {
 public:
  // Handlers run on `io`'s thread.
  explicit HttpClient(boost::asio::io_context& io);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a transfer; its id for cancel(). Call on the executor's thread.
  std::uint64_t start(HttpRequest request, HttpHandlers handlers);
  // Ends a transfer; none of its handlers runs afterwards. Executor's thread.
  void cancel(std::uint64_t id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A short request answered whole (for listings such as Ollama's models);
// blocks, so call it off the network thread. Nothing when there was no answer.
struct SimpleAnswer {
  int status = 0;
  std::string body;
};
std::optional<SimpleAnswer> fetch(const HttpRequest& request, std::chrono::milliseconds timeout);

}  // namespace korvel::providers
