/*
 * Runs the gateway's HTTP and WebSocket listener on Boost.Asio and Beast. Impl owns the acceptor
 * and accepts connections until the connection cap is reached. Each socket gets a Slot that counts
 * it and an HttpSession. The session reads a header under a short timeout and then the body,
 * passes the request to the App, and writes a string or file answer, looping while the connection
 * is kept alive. An upgrade to /ws hands the socket and its Slot to a WsSession, which queues
 * outgoing frames. Impl holds sessions only through weak pointers so that restart() and stop() can
 * close them. restart() reopens the same address and retries until a deadline, then reports a
 * fatal error.
 */
#include "net/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <map>

#include "app/app.h"
#include "net/socket_owner.h"

namespace korvel::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A request's body, and a write, must make progress within this time.
constexpr auto kTransferTimeout = std::chrono::seconds(60);
// Exceeding it makes the parser fail with header_limit, which is answered with 431.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Descriptors kept free for the database, served files and the like.
constexpr std::size_t kReservedDescriptors = 64;
// Pause before accepting again when descriptors ran out, or when the server is at the cap and no
// waiting connection could be shed.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// Spacing of the attempts to listen again after restart().
constexpr auto kRetryInterval = std::chrono::milliseconds(250);
// Most extra connections taken synchronously after one asynchronous accept completes.
constexpr int kAcceptsAtOnce = 64;
constexpr const char* kServerName = "korvel-devgateway";

// What Impl can close through the weak pointers it keeps to sessions of both kinds.
class Closable {
 public:
  virtual ~Closable() = default;
  virtual void close() = 0;
  // True while the connection waits for a request to begin (it may be let
  // go to make room for a new client).
  virtual bool waiting_for_request() const { return false; }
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

// Builds the form that socket_owner() takes: IPv4 goes through socket_end_v4, and IPv6 is stored
// as its raw bytes.
SocketEnd socket_end(const tcp::endpoint& ep) {
  if (ep.address().is_v4()) return socket_end_v4(ep.address().to_v4().to_bytes(), ep.port());
  SocketEnd e;
  e.address = ep.address().to_v6().to_bytes();
  e.port = ep.port();
  return e;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The connections this process may hold open: as configured, else as many
// as fit its open-files limit, at most 1000.
std::size_t connection_cap(std::size_t configured) {
  if (configured > 0) return configured;
  constexpr std::size_t wanted = 1000;
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return wanted;
  const auto available = static_cast<std::size_t>(lim.rlim_cur);
  // Example: a limit of 1024 leaves 960, so the cap is 960; a limit of 100 is not above 128,
  // giving 50; a limit of 1 gives 0, which is raised to 1 below.
  const std::size_t fits =
      available > 2 * kReservedDescriptors ? available - kReservedDescriptors : available / 2;
  return std::max<std::size_t>(1, std::min(wanted, fits));
}

// Takes the body out of `res`, hence the non-const reference. reply() streams a file itself only
// for a 200 answer to a non-HEAD request, so a file that reaches here gets just a Content-Length.
bhttp::response<bhttp::string_body> to_message(http::Response& res, unsigned version,
                                               bool keep_alive, bool head) {
  bhttp::response<bhttp::string_body> msg{static_cast<bhttp::status>(res.status), version};
  msg.set(bhttp::field::server, kServerName);
  if (!res.content_type.empty()) msg.set(bhttp::field::content_type, res.content_type);
  for (const auto& [name, value] : res.headers) msg.set(name, value);
  msg.keep_alive(keep_alive);
  if (res.status == 204 || res.status == 304) {
    msg.body().clear();
  } else if (res.file) {
    msg.content_length(res.file->size());  // a HEAD answer: the file is not read
  } else {
    msg.body() = std::move(res.body);
    msg.prepare_payload();
    if (head) msg.body().clear();  // the length of the GET answer stays in the header
  }
  return msg;
}

}  // namespace

// Shared through shared_ptr so that pending handlers, Slots and sessions can hold or check it
// after Server lets go.
struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  Impl(asio::io_context& io_, app::App& app_, Admission admission_)
      : io(io_),
        app(app_),
        admission(admission_),
        acceptor(io_),
        pause_timer(io_),
        accept_timer(io_),
        max_connections(connection_cap(app_.config().max_connections)),
        header_timeout(app_.config().header_timeout),
        restart_retry(app_.config().restart_retry) {}

  asio::io_context& io;
  app::App& app;
  const Admission admission;
  tcp::acceptor acceptor;
  asio::steady_timer pause_timer;
  asio::steady_timer accept_timer;
  std::string host;
  std::uint16_t port = 0;
  bool stopped = false;
  // Keyed by an increasing id, so iteration from begin() meets the earliest accepted connections
  // first.
  std::map<std::uint64_t, std::weak_ptr<Closable>> sessions;
  std::uint64_t next_session = 1;
  const std::size_t max_connections;
  const std::chrono::milliseconds header_timeout;
  const std::chrono::milliseconds restart_retry;
  std::size_t open_connections = 0;
  bool waiting_for_slot = false;  // accepting paused at the connection cap
  bool starved = false;           // accepting paused for want of descriptors
  std::chrono::steady_clock::time_point retry_until;
  bool retrying = false;
  std::function<void(const std::string&)> fatal;
  const uid_t uid = ::geteuid();

  // Expired entries are pruned on each insert, so the map holds only live sessions plus those that
  // ended since the last accept.
  void track(const std::shared_ptr<Closable>& s) {
    for (auto it = sessions.begin(); it != sessions.end();) {
      it = it->second.expired() ? sessions.erase(it) : std::next(it);
    }
    sessions.emplace(next_session++, s);
  }

  void close_sessions() {
    // The map is moved out first so the loop runs on its own copy, and `sessions` is left empty
    // for later track() calls.
    auto all = std::move(sessions);
    sessions.clear();
    for (auto& [id, weak] : all) {
      if (auto s = weak.lock()) s->close();
    }
  }

  // Closes the connection that has waited longest for a request; false
  // when every connection is busy.
  bool shed_waiting() {
    // Iterates in id order, so it picks the earliest accepted of the waiting connections.
    for (auto& [id, weak] : sessions) {
      auto s = weak.lock();
      if (s && s->waiting_for_request()) {
        s->close();
        return true;
      }
    }
    return false;
  }

  // Runs from ~Slot. If accepting was paused at the cap, it resumes at once; clearing the flag
  // first keeps the pending wait and timer handlers from accepting as well.
  void release_slot() {
    --open_connections;
    if (waiting_for_slot && acceptor.is_open()) {
      waiting_for_slot = false;
      accept();
    }
  }

  std::optional<std::string> open(const std::string& host_, std::uint16_t port_);
  void accept();
  void serve(tcp::socket socket);
  void listen_again();
};

namespace {

// One open connection counted against the cap, held by its session.
class Slot {
 public:
  // One Slot follows a connection across the upgrade from HttpSession to WsSession, so the count
  // drops once, when its last holder goes; if Impl is gone by then, nothing is released.
  explicit Slot(Server::Impl& server) : server_(server.weak_from_this()) {
    ++server.open_connections;
  }
  ~Slot() {
    if (auto s = server_.lock()) s->release_slot();
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  std::weak_ptr<Server::Impl> server_;
};

// One live-channel connection.
class WsSession : public std::enable_shared_from_this<WsSession>,
                  public live::LiveClient,
                  public Closable {
 public:
  WsSession(tcp::socket socket, app::App& app, std::shared_ptr<Slot> slot, util::Lang lang)
      : ws_(std::move(socket)), app_(app), slot_(std::move(slot)), lang_(lang) {}

  void run(bhttp::request<bhttp::string_body> req) {
    // Beast's suggested server options bound the handshake and idle time, replacing the HTTP
    // stream's timeouts.
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(bhttp::field::server, kServerName); }));
    // A larger incoming message fails the read, and the session ends through finish().
    ws_.read_message_max(kMaxBodyBytes);
    // Answers the upgrade request that HttpSession already parsed. On failure open_ stays false,
    // live_opened is never called, and the session ends when its last handler drops it.
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->open_ = true;
      // The App gets a weak pointer, so it does not keep a closed session alive.
      self->id_ = self->app_.live_opened(self->weak_from_this(), self->lang_);
      self->read();
    });
  }

  void send_text(live::Frame text) override {
    if (closing_ || !open_) return;
    // The first frame is always queued, whatever its size; after that, a frame that would push the
    // total over kMaxQueuedBytes drops the connection.
    if (!queue_.empty() && queued_bytes_ + text->size() > kMaxQueuedBytes) {
      drop();  // a client that does not read cannot hold the server's memory
      return;
    }
    queued_bytes_ += text->size();
    queue_.push_back(std::move(text));
    // A queue of one means no write was in flight; otherwise the running write's handler goes on
    // to this frame.
    if (queue_.size() == 1) write();
  }

  void close() override {
    if (closing_) return;
    closing_ = true;
    // Before the handshake finishes there is no WebSocket to close politely, so the socket itself
    // is closed and pending operations fail.
    if (!open_) {
      beast::get_lowest_layer(ws_).close();
      return;
    }
    ws_.async_close(websocket::close_code::going_away,
                    [self = shared_from_this()](beast::error_code) { self->finish(); });
  }

 private:
  // Ends the connection at once: nothing more is sent, what waits is let go.
  void drop() {
    closing_ = true;
    // The front is being written (the write still reads from it).
    while (queue_.size() > 1) {
      queued_bytes_ -= queue_.back()->size();
      queue_.pop_back();
    }
    // Closing the socket makes the pending read and write fail, which leads to finish().
    beast::get_lowest_layer(ws_).close();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->finish();
        return;
      }
      // The whole message is copied and the buffer emptied before the next read; binary messages
      // are read and ignored.
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (self->ws_.got_text()) self->app_.live_text(self->id_, std::move(text));
      self->read();
    });
  }

  void write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(*queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      // The frame just sent is removed whether or not the write failed, keeping
                      // queued_bytes_ equal to the sizes in the queue.
                      self->queued_bytes_ -= self->queue_.front()->size();
                      self->queue_.pop_front();
                      if (ec) {
                        self->queue_.clear();
                        self->queued_bytes_ = 0;
                        self->finish();
                        return;
                      }
                      if (!self->queue_.empty() && !self->closing_) self->write();
                    });
  }

  void finish() {
    // Reached from the read, write and close paths; only the first call counts, so the App hears
    // of the close once, and only if it heard of the opening.
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    // The queue's front stays while a write is in flight: that write still
    // sends from it, and closing_ keeps anything after it from being written.
    if (open_) app_.live_closed(id_);
  }

  websocket::stream<beast::tcp_stream> ws_;
  app::App& app_;
  // Kept until the session is destroyed, so the connection counts against the cap until then.
  std::shared_ptr<Slot> slot_;
  util::Lang lang_;
  beast::flat_buffer buffer_;
  std::deque<live::Frame> queue_;
  std::size_t queued_bytes_ = 0;
  live::ClientId id_ = 0;
  bool open_ = false;
  bool closing_ = false;
  bool finished_ = false;
};

// One HTTP connection, possibly kept alive for several requests.
class HttpSession : public std::enable_shared_from_this<HttpSession>, public Closable {
 public:
  HttpSession(tcp::socket socket, Server::Impl& server, std::shared_ptr<Slot> slot)
      : loopback_(server.admission == Admission::standard && is_loopback(socket)),
        stream_(std::move(socket)),
        server_(server.weak_from_this()),
        app_(server.app),
        slot_(std::move(slot)),
        header_timeout_(server.header_timeout) {
    if (loopback_) {
      boost::system::error_code ec1, ec2;
      auto remote = stream_.socket().remote_endpoint(ec1);
      auto local = stream_.socket().local_endpoint(ec2);
      // If either endpoint cannot be read, peer_same_user_ stays empty.
      if (!ec1 && !ec2) {
        // Resolves the owner of the peer socket lazily, at most once per connection: `known` is
        // shared by every copy of the function handed out with requests, and a failed lookup is
        // cached as false.
        peer_same_user_ = [peer = socket_end(remote), us = socket_end(local), uid = server.uid,
                           known = std::make_shared<std::optional<bool>>()] {
          if (!*known) {
            auto owner = socket_owner(peer, us);
            *known = owner && *owner == uid;
          }
          return **known;
        };
      }
    }
  }

  void start() { read(); }

  void close() override {
    // Cleared so that shed_waiting() does not pick this session again; pending reads and writes
    // then fail and end its handlers.
    waiting_ = false;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  bool waiting_for_request() const override { return waiting_; }

 private:
  void read() {
    // A fresh parser for each request, with the limits set before any byte is read.
    parser_.emplace();
    parser_->body_limit(kMaxBodyBytes);
    parser_->header_limit(kMaxHeaderBytes);
    // Headers come quickly or the connection goes: a client that opens
    // connections and sends nothing holds no descriptor for long.
    stream_.expires_after(header_timeout_);
    waiting_ = true;
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  // Returns true when the error has been dealt with, by an answer or by closing. end_of_stream and
  // partial_message are HTTP-category errors from a client that left, so they only close; so does
  // an error of any other category, such as a timeout.
  bool refused_read(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return refuse(413, "request body too large"), true;
    if (ec == bhttp::error::header_limit) return refuse(431, "request headers too large"), true;
    if (ec && ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
      return refuse(400, "malformed request"), true;
    if (ec) return close(), true;
    return false;
  }

  void on_header(beast::error_code ec) {
    waiting_ = false;
    if (refused_read(ec)) return;
    // A request without a body is complete after its header, so no body read is started.
    if (parser_->is_done()) return on_read({});
    stream_.expires_after(kTransferTimeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code read_ec, std::size_t) {
                        self->on_read(read_ec);
                      });
  }

  void on_read(beast::error_code ec) {
    if (refused_read(ec)) return;
    auto& msg = parser_->get();
    http::Request req = to_request(msg);
    // An upgrade to any other path is handled as an ordinary request.
    if (req.websocket_upgrade && req.path == "/ws") {
      if (auto refusal = app_.check_live_upgrade(req)) return reply(*refusal, false);
      stream_.expires_never();
      auto lang = req.query_param("lang");
      auto ws = std::make_shared<WsSession>(
          stream_.release_socket(), app_, std::move(slot_),
          lang ? util::lang_of_tag(*lang) : util::lang_of_header(req.header("accept-language")));
      if (auto server = server_.lock()) server->track(ws);
      // Moves the parsed request out for async_accept; this HttpSession then holds no socket or
      // slot and ends when its last pointer goes.
      ws->run(parser_->release());
      return;
    }
    const bool keep_alive = msg.keep_alive();
    const bool head = req.method == "HEAD";
    app_.handle(std::move(req), [self = shared_from_this(), keep_alive, head](http::Response res) {
      self->reply(res, keep_alive, head);
    });
  }

  http::Request to_request(const bhttp::request<bhttp::string_body>& msg) const {
    http::Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    for (const auto& field : msg) {
      req.headers.emplace(lower(std::string(field.name_string())), std::string(field.value()));
    }
    req.body = msg.body();
    req.websocket_upgrade = websocket::is_upgrade(msg);
    req.peer_loopback = loopback_;
    req.peer_same_user = peer_same_user_;
    http::split_target(req);
    return req;
  }

  // Sent without keep-alive, so the connection closes once the error is written.
  void refuse(int status, const char* error) {
    http::Response res = http::error_response(status, error);
    reply(res, false);
  }

  void reply(http::Response& res, bool keep_alive, bool head = false) {
    // The after-send hook is taken now and runs in sent() after the write ends, whether the write
    // succeeded or not.
    after_send_ = std::move(res.after_send);
    const unsigned version = parser_ ? parser_->get().version() : 11;
    // Only a 200 answer to a non-HEAD request streams the file.
    if (res.file && !head && res.status == 200) return reply_file(res, version, keep_alive);
    response_ = to_message(res, version, keep_alive, head);
    stream_.expires_after(kTransferTimeout);
    bhttp::async_write(stream_, *response_,
                       [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                         self->response_.reset();
                         self->sent(ec, keep_alive);
                       });
  }

  // A file goes out in pieces; each piece must make progress in time, the
  // whole download may take as long as the client needs.
  void reply_file(http::Response& res, unsigned version, bool keep_alive) {
    beast::error_code ec;
    beast::file file;
    // The descriptor passes from `res` to the Beast file, which now closes it.
    file.native_handle(res.file->release());
    bhttp::response<bhttp::file_body> msg{bhttp::status::ok, version};
    msg.body().reset(std::move(file), ec);
    // If the file cannot be set up as a body, a 500 is sent instead and the connection closes.
    if (ec) {
      http::Response failure = http::error_response(500, "cannot read file");
      return reply(failure, false);
    }
    msg.set(bhttp::field::server, kServerName);
    if (!res.content_type.empty()) msg.set(bhttp::field::content_type, res.content_type);
    for (const auto& [name, value] : res.headers) msg.set(name, value);
    msg.keep_alive(keep_alive);
    msg.prepare_payload();
    file_response_.emplace(std::move(msg));
    // The message and serializer live in members because each async_write_some resumes where the
    // previous one stopped.
    file_serializer_.emplace(*file_response_);
    write_file_part(keep_alive);
  }

  void write_file_part(bool keep_alive) {
    stream_.expires_after(kTransferTimeout);
    bhttp::async_write_some(
        stream_, *file_serializer_,
        [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
          // Each part renews the timeout; the loop ends on an error or when the whole file is
          // written.
          if (!ec && !self->file_serializer_->is_done()) return self->write_file_part(keep_alive);
          self->file_serializer_.reset();
          self->file_response_.reset();
          self->sent(ec, keep_alive);
        });
  }

  void sent(beast::error_code ec, bool keep_alive) {
    auto after = std::move(after_send_);
    if (after) after();
    // With keep-alive, the session goes back to reading the next request under a fresh header
    // timeout.
    if (ec || !keep_alive) return close();
    read();
  }

  bool loopback_;
  beast::tcp_stream stream_;
  std::weak_ptr<Server::Impl> server_;
  app::App& app_;
  std::shared_ptr<Slot> slot_;
  std::chrono::milliseconds header_timeout_;
  std::function<bool()> peer_same_user_;
  bool waiting_ = false;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::optional<bhttp::response<bhttp::string_body>> response_;
  std::optional<bhttp::response<bhttp::file_body>> file_response_;
  std::optional<bhttp::response_serializer<bhttp::file_body>> file_serializer_;
  std::function<void()> after_send_;
};

}  // namespace

std::optional<std::string> Server::Impl::open(const std::string& host_, std::uint16_t port_) {
  boost::system::error_code ec;
  // make_address does not resolve names, so localhost is mapped by hand.
  auto address = asio::ip::make_address(host_ == "localhost" ? "127.0.0.1" : host_, ec);
  if (ec) return "invalid host " + host_ + ": " + ec.message();
  tcp::endpoint endpoint(address, port_);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) acceptor.non_blocking(true, ec);  // accept() takes only those already waiting
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return "cannot listen on " + host_ + ":" + std::to_string(port_) + ": " + ec.message();
  }
  host = host_;
  // With port 0 the system picks a port; storing the real one makes listen_again() bind that same
  // port.
  port = acceptor.local_endpoint().port();
  accept();
  return std::nullopt;
}

void Server::Impl::accept() {
  // At the cap nothing is accepted; waiting_for_slot lets release_slot() resume as soon as a
  // connection ends.
  if (open_connections >= max_connections) {
    // New clients wait in the listen queue until a connection ends; when one
    // is waiting, the connection idle longest makes room for it.
    waiting_for_slot = true;
    acceptor.async_wait(tcp::acceptor::wait_read,
                        [self = shared_from_this()](beast::error_code ec) {
                          if (ec || !self->waiting_for_slot || !self->acceptor.is_open()) return;
                          if (self->shed_waiting())
                            return;  // its slot, once free, accepts the newcomer
                          // No connection could be shed, so the check runs again after a short
                          // pause.
                          self->accept_timer.expires_after(kAcceptBackoff);
                          self->accept_timer.async_wait([self](beast::error_code wait_ec) {
                            if (!wait_ec && self->waiting_for_slot && self->acceptor.is_open())
                              self->accept();
                          });
                        });
    return;
  }
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      // operation_aborted or a closed acceptor means that stop() or restart() ended accepting.
      if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
      // Out of descriptors (or memory): trying again at once would spin. The
      // waiting client stays queued; descriptors come back as connections end.
      if (!self->starved) {
        // Written once per run of failures; a later successful accept clears starved.
        std::cerr << "korvel-devgateway: cannot accept connections (" << ec.message()
                  << "); trying again shortly" << std::endl;
      }
      self->starved = true;
      // Closing the connection idle longest gives back a descriptor at once.
      if (self->shed_waiting()) return self->accept();
      self->accept_timer.expires_after(kAcceptBackoff);
      self->accept_timer.async_wait([self](beast::error_code wait_ec) {
        if (!wait_ec && self->acceptor.is_open()) self->accept();
      });
      return;
    }
    self->starved = false;
    // After this one, the loop below takes up to kAcceptsAtOnce more that are already queued,
    // stopping at the cap, and then the asynchronous accept is re-armed.
    self->serve(std::move(socket));
    // Clients that connected together are taken together: each accept would
    // otherwise wait for a turn of the event loop of its own, behind all the
    // work ready meanwhile (a /health probe queued behind a burst of clients).
    for (int more = 0; more < kAcceptsAtOnce && self->open_connections < self->max_connections;
         ++more) {
      tcp::socket next(self->io);
      boost::system::error_code next_ec;
      self->acceptor.accept(next, next_ec);  // the acceptor does not block
      if (next_ec) break;  // none waiting, or a failure the next async accept meets again
      self->serve(std::move(next));
    }
    self->accept();
  });
}

void Server::Impl::serve(tcp::socket socket) {
  boost::system::error_code opt_ec;
  socket.set_option(tcp::no_delay(true), opt_ec);  // frames are small and latency matters
  // The Slot is counted before the session is made, so open_connections covers it at once; track()
  // lets stop() and restart() close it.
  auto slot = std::make_shared<Slot>(*this);
  auto session = std::make_shared<HttpSession>(std::move(socket), *this, std::move(slot));
  track(session);
  session->start();
}

// Reopens the stored host and port, retrying every kRetryInterval until retry_until. The error is
// logged once per series of attempts, and the last one goes to the fatal handler if one is set.
void Server::Impl::listen_again() {
  if (stopped) return;
  auto error = open(host, port);
  if (!error) {
    retrying = false;
    std::cout << "korvel-devgateway: listening again on " << host << ":" << port << std::endl;
    return;
  }
  if (std::chrono::steady_clock::now() >= retry_until) {
    retrying = false;
    const std::string reason =
        *error + " (gave up after " + std::to_string(restart_retry.count()) + " ms of retrying)";
    if (fatal) fatal(reason);
    return;
  }
  if (!retrying) {
    std::cerr << "korvel-devgateway: " << *error << "; retrying" << std::endl;
    retrying = true;
  }
  pause_timer.expires_after(kRetryInterval);
  pause_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->listen_again();
  });
}

Server::Server(asio::io_context& io, app::App& app, Admission admission)
    : impl_(std::make_shared<Impl>(io, app, admission)) {}

// Impl may live on in pending handlers, which see `stopped`, a cancelled timer or a closed
// acceptor and do nothing.
Server::~Server() { stop(); }

std::optional<std::string> Server::listen(const std::string& host, std::uint16_t port) {
  impl_->stopped = false;
  return impl_->open(host, port);
}

std::uint16_t Server::port() const { return impl_->port; }

void Server::on_fatal(std::function<void(const std::string&)> handler) {
  impl_->fatal = std::move(handler);
}

void Server::restart(std::chrono::milliseconds pause) {
  auto impl = impl_;
  boost::system::error_code ec;
  // Closing the acceptor and cancelling the accept timer end the accept loop; open sessions are
  // closed before the pause.
  impl->acceptor.close(ec);
  impl->accept_timer.cancel();
  impl->close_sessions();
  std::cout << "korvel-devgateway: restarting" << std::endl;
  impl->pause_timer.expires_after(pause);
  impl->pause_timer.async_wait([impl](beast::error_code wait_ec) {
    // stop() during the pause cancels the timer and sets stopped, so nothing reopens.
    if (wait_ec || impl->stopped) return;
    impl->retry_until = std::chrono::steady_clock::now() + impl->restart_retry;
    impl->listen_again();
  });
}

void Server::stop() {
  // Set first so that a handler already queued, such as listen_again(), returns without reopening.
  impl_->stopped = true;
  boost::system::error_code ec;
  impl_->pause_timer.cancel();
  impl_->accept_timer.cancel();
  impl_->acceptor.close(ec);
  impl_->close_sessions();
}

}  // namespace korvel::net
