// A small blocking HTTP and WebSocket client for the gateway tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::test {

using Json = nlohmann::json;

inline constexpr const char* kToken = "test-token-0123456789";

struct HttpCall {
  std::string method = "GET";
  std::string target = "/";
  std::map<std::string, std::string> headers;  // "Host" defaults to 127.0.0.1:<port>
  std::string body;
};

struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  Json json() const;
  std::string header(const std::string& lower_name) const;
};

HttpResult http_call(std::uint16_t port, const HttpCall& call);
// Calls with the access token header.
HttpResult api_get(std::uint16_t port, const std::string& target);
HttpResult api_post(std::uint16_t port, const std::string& target, const Json& body);
HttpResult api_delete(std::uint16_t port, const std::string& target);

class WsClient {
 public:
  // Connects; on a refused handshake returns nothing and sets *status to the answer's status.
  static std::unique_ptr<WsClient> connect(std::uint16_t port, const std::string& target,
                                           const std::map<std::string, std::string>& headers = {},
                                           int* status = nullptr);
  ~WsClient();
  void send(const Json& frame);
  // The next frame, or nothing after the timeout or when the socket closed.
  std::optional<Json> next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Frames up to and including the first that matches; empty on timeout.
  std::vector<Json> until(const std::function<bool(const Json&)>& match,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool closed() const;
  void close();

 private:
  struct Impl;
  explicit WsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Connects to /ws with the token.
std::unique_ptr<WsClient> connect_live(std::uint16_t port);

}  // namespace korvel::test
