/*
 * Test-side client for a gateway on 127.0.0.1. http_call opens one connection per request with
 * keep-alive off, reads the whole answer and returns the status, lower-cased headers and body; the
 * api_ helpers add the token header. WsClient keeps a handshaken Beast WebSocket stream in Impl.
 * next drives its io_context for at most a timeout while one async read is pending, and a read
 * that outlasts a timeout carries over to the following call. until builds on next, and close
 * marks the client closed so next returns nothing afterwards.
 */
#include "support/client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace korvel::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Parsing with exceptions off turns a body that is not JSON into a discarded value instead of
// throwing.
Json HttpResult::json() const { return Json::parse(body, nullptr, false); }

// Stored names are lower-case, so the caller must pass a lower-case name; a missing header gives
// an empty string.
std::string HttpResult::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

namespace {
std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// Uses the throwing Beast and Asio calls, so a refused connection or a broken read throws instead
// of returning a status.
HttpResult http_call(std::uint16_t port, const HttpCall& call) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  bhttp::request<bhttp::string_body> req;
  req.method_string(call.method);
  req.target(call.target);
  req.version(11);
  // Set before the caller's headers, so a "Host" entry in call.headers replaces it.
  req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [k, v] : call.headers) req.set(k, v);
  req.body() = call.body;
  // prepare_payload sets Content-Length from the body, so a POST or PUT with an empty body still
  // sends Content-Length: 0.
  if (!call.body.empty() || call.method == "POST" || call.method == "PUT") req.prepare_payload();
  // Applied after prepare_payload, so the length sent is the caller's even when it disagrees with
  // the body. Only the exact key "Content-Length" is matched.
  if (call.headers.count("Content-Length"))
    req.set(bhttp::field::content_length, call.headers.at("Content-Length"));
  req.keep_alive(false);
  bhttp::write(stream, req);
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // Raises the parser's default body limit so answers up to 256 MiB are read whole.
  parser.body_limit(256u * 1024 * 1024);
  // A HEAD answer announces a length but carries no body, so the parser must not wait for one.
  parser.skip(call.method == "HEAD");
  bhttp::read(stream, buffer, parser);
  auto& res = parser.get();
  HttpResult out;
  out.status = static_cast<int>(res.result_int());
  for (const auto& f : res)
    out.headers[lower(std::string(f.name_string()))] = std::string(f.value());
  out.body = res.body();
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

HttpResult api_get(std::uint16_t port, const std::string& target) {
  return http_call(port, {"GET", target, {{"x-korvel-local-token", kToken}}, ""});
}

HttpResult api_post(std::uint16_t port, const std::string& target, const Json& body) {
  return http_call(port, {"POST",
                          target,
                          {{"x-korvel-local-token", kToken}, {"Content-Type", "application/json"}},
                          body.dump()});
}

HttpResult api_delete(std::uint16_t port, const std::string& target) {
  return http_call(port, {"DELETE", target, {{"x-korvel-local-token", kToken}}, ""});
}

// reading is true while an async read is outstanding, done is set by that read's handler, closed
// by a read error or close(), and text holds the last message.
struct WsClient::Impl {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  bool reading = false;
  bool done = false;
  bool closed = false;
  std::string text;
};

WsClient::WsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsClient::~WsClient() { close(); }

std::unique_ptr<WsClient> WsClient::connect(std::uint16_t port, const std::string& target,
                                            const std::map<std::string, std::string>& headers,
                                            int* status) {
  auto impl = std::make_unique<Impl>();
  beast::get_lowest_layer(impl->ws).connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  impl->ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
    for (const auto& [k, v] : headers) req.set(k, v);
  }));
  websocket::response_type res;
  beast::error_code ec;
  std::string host = "127.0.0.1:" + std::to_string(port);
  if (headers.count("Host")) host = headers.at("Host");
  impl->ws.handshake(res, host, target, ec);
  // Written before the error check, so a refused upgrade still reports the server's status to the
  // caller.
  if (status) *status = static_cast<int>(res.result_int());
  if (ec) return nullptr;
  return std::unique_ptr<WsClient>(new WsClient(std::move(impl)));
}

void WsClient::send(const Json& frame) {
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(frame.dump()));
}

std::optional<Json> WsClient::next(std::chrono::milliseconds timeout) {
  auto& s = *impl_;
  if (s.closed) return std::nullopt;
  if (!s.reading) {
    s.reading = true;
    s.done = false;
    s.ws.async_read(s.buffer, [&s](beast::error_code ec, std::size_t) {
      s.done = true;
      if (ec) {
        s.closed = true;
        return;
      }
      s.text = beast::buffers_to_string(s.buffer.data());
      s.buffer.consume(s.buffer.size());
    });
  }
  // The io_context stops once it runs out of work, so it must be restarted before it can run
  // again.
  s.io.restart();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!s.done && std::chrono::steady_clock::now() < deadline) {
    s.io.run_one_for(deadline - std::chrono::steady_clock::now());
  }
  // On timeout, reading stays true, so the next call waits on the same pending read instead of
  // starting a second one.
  if (!s.done) return std::nullopt;
  s.reading = false;
  if (s.closed) return std::nullopt;
  return Json::parse(s.text, nullptr, false);
}

// Frames are returned only when one matches. On timeout or a closed socket the frames received so
// far are dropped, so a match on the third frame gives three frames.
std::vector<Json> WsClient::until(const std::function<bool(const Json&)>& match,
                                  std::chrono::milliseconds timeout) {
  std::vector<Json> frames;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto f = next(left);
    if (!f) break;
    frames.push_back(*f);
    if (match(*f)) return frames;
  }
  return {};
}

bool WsClient::closed() const { return impl_->closed; }

// The closed flag is set first, so a second call or the destructor returns at once. Socket errors
// are ignored.
void WsClient::close() {
  if (!impl_ || impl_->closed) return;
  impl_->closed = true;
  beast::error_code ec;
  beast::get_lowest_layer(impl_->ws).socket().shutdown(tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(impl_->ws).socket().close(ec);
}

std::unique_ptr<WsClient> connect_live(std::uint16_t port) {
  // Passes the token in the query string rather than as a header.
  return WsClient::connect(port, std::string("/ws?token=") + kToken);
}

}  // namespace korvel::test
