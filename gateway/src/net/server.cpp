#include "net/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <iostream>
#include <map>

#include "app/app.h"

namespace korvel::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxQueuedBytes = 64u * 1024 * 1024;
constexpr const char* kServerName = "korvel-devgateway";

class Closable {
 public:
  virtual ~Closable() = default;
  virtual void close() = 0;
};

bool is_loopback(const tcp::socket& socket) {
  boost::system::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  if (ec) return false;
  auto addr = ep.address();
  if (addr.is_v6() && addr.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, addr.to_v6()).is_loopback();
  }
  return addr.is_loopback();
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

http::Request to_request(const bhttp::request<bhttp::string_body>& msg, bool loopback) {
  http::Request req;
  req.method = std::string(msg.method_string());
  req.target = std::string(msg.target());
  for (const auto& field : msg) {
    req.headers.emplace(lower(std::string(field.name_string())), std::string(field.value()));
  }
  req.body = msg.body();
  req.websocket_upgrade = websocket::is_upgrade(msg);
  req.peer_loopback = loopback;
  http::split_target(req);
  return req;
}

bhttp::response<bhttp::string_body> to_message(http::Response& res, unsigned version,
                                               bool keep_alive, bool head) {
  bhttp::response<bhttp::string_body> msg{static_cast<bhttp::status>(res.status), version};
  msg.set(bhttp::field::server, kServerName);
  if (!res.content_type.empty()) msg.set(bhttp::field::content_type, res.content_type);
  for (const auto& [name, value] : res.headers) msg.set(name, value);
  msg.keep_alive(keep_alive);
  if (res.status == 204 || res.status == 304) {
    msg.body().clear();
  } else {
    msg.body() = std::move(res.body);
    msg.prepare_payload();
    if (head) msg.body().clear();  // the length of the GET answer stays in the header
  }
  return msg;
}

}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  Impl(asio::io_context& io_, app::App& app_)
      : io(io_), app(app_), acceptor(io_), pause_timer(io_) {}

  asio::io_context& io;
  app::App& app;
  tcp::acceptor acceptor;
  asio::steady_timer pause_timer;
  std::string host;
  std::uint16_t port = 0;
  bool stopped = false;
  std::map<std::uint64_t, std::weak_ptr<Closable>> sessions;
  std::uint64_t next_session = 1;

  void track(const std::shared_ptr<Closable>& s) {
    for (auto it = sessions.begin(); it != sessions.end();) {
      it = it->second.expired() ? sessions.erase(it) : std::next(it);
    }
    sessions.emplace(next_session++, s);
  }

  void close_sessions() {
    auto all = std::move(sessions);
    sessions.clear();
    for (auto& [id, weak] : all) {
      if (auto s = weak.lock()) s->close();
    }
  }

  std::optional<std::string> open(const std::string& host_, std::uint16_t port_);
  void accept();
};

namespace {

// One live-channel connection.
class WsSession : public std::enable_shared_from_this<WsSession>,
                  public live::LiveClient,
                  public Closable {
 public:
  WsSession(tcp::socket socket, app::App& app) : ws_(std::move(socket)), app_(app) {}

  void run(bhttp::request<bhttp::string_body> req) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(bhttp::field::server, kServerName); }));
    ws_.read_message_max(kMaxBodyBytes);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->open_ = true;
      self->id_ = self->app_.live_opened(self->weak_from_this());
      self->read();
    });
  }

  void send_text(std::string text) override {
    if (closing_ || !open_) return;
    if (queued_bytes_ + text.size() > kMaxQueuedBytes) {
      close();  // a client that does not read cannot hold the server's memory
      return;
    }
    queued_bytes_ += text.size();
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) write();
  }

  void close() override {
    if (closing_) return;
    closing_ = true;
    if (!open_) {
      beast::get_lowest_layer(ws_).close();
      return;
    }
    ws_.async_close(websocket::close_code::going_away,
                    [self = shared_from_this()](beast::error_code) { self->finish(); });
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->finish();
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (self->ws_.got_text()) self->app_.live_text(self->id_, text);
      self->read();
    });
  }

  void write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) {
                        self->finish();
                        return;
                      }
                      self->queued_bytes_ -= self->queue_.front().size();
                      self->queue_.pop_front();
                      if (!self->queue_.empty() && !self->closing_) self->write();
                    });
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    // The queue stays: a write in flight still sends from its front, and
    // closing_ keeps anything after it from being written.
    if (open_) app_.live_closed(id_);
  }

  websocket::stream<beast::tcp_stream> ws_;
  app::App& app_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  live::ClientId id_ = 0;
  bool open_ = false;
  bool closing_ = false;
  bool finished_ = false;
};

// One HTTP connection, possibly kept alive for several requests.
class HttpSession : public std::enable_shared_from_this<HttpSession>, public Closable {
 public:
  HttpSession(tcp::socket socket, Server::Impl& server)
      : loopback_(is_loopback(socket)),
        stream_(std::move(socket)),
        server_(server.weak_from_this()),
        app_(server.app) {}

  void start() { read(); }

  void close() override {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

 private:
  void read() {
    parser_.emplace();
    parser_->body_limit(kMaxBodyBytes);
    parser_->header_limit(kMaxHeaderBytes);
    stream_.expires_after(kIdleTimeout);
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return refuse(413, "request body too large");
    if (ec == bhttp::error::header_limit) return refuse(431, "request headers too large");
    if (ec && ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
      return refuse(400, "malformed request");
    if (ec) return close();

    auto& msg = parser_->get();
    http::Request req = to_request(msg, loopback_);
    if (req.websocket_upgrade && req.path == "/ws") {
      if (auto refusal = app_.check_live_upgrade(req)) return reply(*refusal, false);
      stream_.expires_never();
      auto ws = std::make_shared<WsSession>(stream_.release_socket(), app_);
      if (auto server = server_.lock()) server->track(ws);
      ws->run(parser_->release());
      return;
    }
    http::Response res = app_.handle(req);
    reply(res, msg.keep_alive(), req.method == "HEAD");
  }

  void refuse(int status, const char* error) {
    http::Response res = http::error_response(status, error);
    reply(res, false);
  }

  void reply(http::Response& res, bool keep_alive, bool head = false) {
    after_send_ = std::move(res.after_send);
    response_ = to_message(res, parser_ ? parser_->get().version() : 11, keep_alive, head);
    stream_.expires_after(kIdleTimeout);
    bhttp::async_write(stream_, *response_,
                       [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                         auto after = std::move(self->after_send_);
                         self->response_.reset();
                         if (after) after();
                         if (ec || !keep_alive) return self->close();
                         self->read();
                       });
  }

  bool loopback_;
  beast::tcp_stream stream_;
  std::weak_ptr<Server::Impl> server_;
  app::App& app_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::optional<bhttp::response<bhttp::string_body>> response_;
  std::function<void()> after_send_;
};

}  // namespace

std::optional<std::string> Server::Impl::open(const std::string& host_, std::uint16_t port_) {
  boost::system::error_code ec;
  auto address = asio::ip::make_address(host_ == "localhost" ? "127.0.0.1" : host_, ec);
  if (ec) return "invalid host " + host_ + ": " + ec.message();
  tcp::endpoint endpoint(address, port_);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return "cannot listen on " + host_ + ":" + std::to_string(port_) + ": " + ec.message();
  }
  host = host_;
  port = acceptor.local_endpoint().port();
  accept();
  return std::nullopt;
}

void Server::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
    } else {
      boost::system::error_code opt_ec;
      socket.set_option(tcp::no_delay(true), opt_ec);  // frames are small and latency matters
      auto session = std::make_shared<HttpSession>(std::move(socket), *self);
      self->track(session);
      session->start();
    }
    self->accept();
  });
}

Server::Server(asio::io_context& io, app::App& app) : impl_(std::make_shared<Impl>(io, app)) {}

Server::~Server() { stop(); }

std::optional<std::string> Server::listen(const std::string& host, std::uint16_t port) {
  impl_->stopped = false;
  return impl_->open(host, port);
}

std::uint16_t Server::port() const { return impl_->port; }

void Server::restart(std::chrono::milliseconds pause) {
  auto impl = impl_;
  boost::system::error_code ec;
  impl->acceptor.close(ec);
  impl->close_sessions();
  std::cout << "korvel-devgateway: restarting" << std::endl;
  impl->pause_timer.expires_after(pause);
  impl->pause_timer.async_wait([impl](beast::error_code wait_ec) {
    if (wait_ec || impl->stopped) return;
    if (auto error = impl->open(impl->host, impl->port)) {
      std::cerr << "korvel-devgateway: " << *error << std::endl;
      return;
    }
    std::cout << "korvel-devgateway: listening again on " << impl->host << ":" << impl->port
              << std::endl;
  });
}

void Server::stop() {
  impl_->stopped = true;
  boost::system::error_code ec;
  impl_->pause_timer.cancel();
  impl_->acceptor.close(ec);
  impl_->close_sessions();
}

}  // namespace korvel::net
