// Plain HTTP request and response records exchanged between the network layer
// and the handlers, so that handlers never see the HTTP library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::http {

using Json = nlohmann::json;

struct Request {
  std::string method;                          // upper case: GET, POST, ...
  std::string target;                          // raw request target, path and query
  std::string path;                            // raw path part of the target (still encoded)
  std::map<std::string, std::string> query;    // decoded query parameters
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  bool websocket_upgrade = false;
  bool peer_loopback = false;  // the connection comes from this machine
  // True when the peer's socket belongs to the user this gateway runs as
  // (asked only when needed: it reads the system's socket tables).
  std::function<bool()> peer_same_user;
  std::map<std::string, std::string> params;  // decoded path parameters, filled by the router

  // Returns the header's value or an empty text.
  std::string header(std::string_view name) const;
  std::optional<std::string> query_param(std::string_view name) const;
};

// An open file sent as an answer's body in pieces, never read whole.
class FileStream {
 public:
  FileStream(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  // Hands the descriptor over (to the network layer); -1 afterwards.
  int release();
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
};

struct Response {
  int status = 200;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is this file instead of `body`.
  std::shared_ptr<FileStream> file;
  // Runs once the answer has been written (for example to restart the listener).
  std::function<void()> after_send;

  void set_header(std::string name, std::string value);
  const std::string* find_header(std::string_view name) const;
};

// Splits a request target into the raw path and the decoded query parameters.
void split_target(Request& req);

// Percent-decodes a text; '+' is decoded as a blank only when plus_as_space is set.
// Returns nothing when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view text, bool plus_as_space);

// A JSON answer: the body is the object's text.
Response json_response(int status, const Json& body);
// {ok:true, ...members}
Response ok_response(Json members = Json::object());
// {ok:false, error}
Response error_response(int status, std::string_view error);

// JSON from outside is nested at most this deep: deeper texts are refused
// before parsing (the JSON library recurses when it prints and copies).
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses JSON text from outside; a discarded value when it is malformed or
// nested deeper than kMaxJsonDepth (`too_deep` then set, when given).
Json parse_outside_json(std::string_view text, bool* too_deep = nullptr);

// Parses the request body as a JSON object. An empty body counts as an empty
// object when allow_empty is set. On failure the answer to send is returned.
struct BodyResult {
  Json value;
  std::optional<Response> failure;
};
BodyResult parse_json_object(const Request& req, bool allow_empty = true);

}  // namespace korvel::http
