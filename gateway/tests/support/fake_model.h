// A model server on loopback for the tests: it records each request and
// answers from a script (status, pieces sent with pauses, then close, stay
// silent, or send for ever), one thread per connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::test {

// The script for one answer: a status line and headers, then the pieces; after the pieces, serve
// checks `endless` before `hold_open`, so with both set the repeat loop runs first.
struct FakeReply {
  int status = 200;
  std::string content_type = "application/x-ndjson";
  std::vector<std::string> pieces;  // sent one by one, `pause` apart
  // Waited before anything is sent, the status line included, so a client sees no response at all
  // during it.
  std::chrono::milliseconds first_pause{0};
  // Used between pieces and between repeats of an endless answer; zero sends the pieces back to
  // back.
  std::chrono::milliseconds pause{0};
  bool hold_open = false;  // after the pieces, keep the connection open and silent
  bool endless = false;    // after the pieces, repeat the last one until the client leaves
};

// Cuts a text into pieces of `size` bytes (splitting lines and characters).
inline std::vector<std::string> cut(const std::string& text, std::size_t size) {
  std::vector<std::string> out;
  // The last piece may be shorter: "abcdefg" with size 3 gives "abc", "def", "g"; an empty text
  // gives no pieces.
  for (std::size_t i = 0; i < text.size(); i += size) out.push_back(text.substr(i, size));
  return out;
}

class FakeModelServer {
 public:
  // Binding to port 0 on loopback lets the kernel choose a free port, which getsockname reads
  // back; the acceptor thread is started last, once fd_ and port_ are set.
  explicit FakeModelServer(FakeReply reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~FakeModelServer() { stop(); }
  FakeModelServer(const FakeModelServer&) = delete;
  FakeModelServer& operator=(const FakeModelServer&) = delete;

  void stop() {
    // exchange makes stop run once, so the destructor does nothing after an explicit stop.
    if (stopping_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The acceptor is joined first because it is the only thread that appends to connections_;
    // after the join that vector no longer changes. Connection threads notice stopping_ at their
    // next poll timeout or wait step.
    acceptor_.join();
    for (auto& t : connections_) t.join();
  }
  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void set_reply(FakeReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(reply);
  }
  // The requests received so far: the request line with the headers, and the body.
  struct Seen {
    std::string head;
    std::string body;
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  };
  // Answers each request from what it asked (in place of the fixed reply).
  void set_responder(std::function<FakeReply(const Seen&)> responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
  }
  // When the first piece of the latest answer was sent.
  std::chrono::steady_clock::time_point first_piece_sent() const {
    // first_sent_ holds a tick count since the steady clock's epoch; before any piece is sent it
    // is 0, which gives back that epoch.
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(first_sent_.load()));
  }
  std::vector<Seen> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void accept_loop() {
    // The 100 ms poll timeout lets the loop recheck stopping_ instead of sitting in accept4 after
    // stop.
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // One thread per connection, kept so that stop can join it.
      connections_.emplace_back([this, c] { serve(c); });
    }
  }
  // Sleeps in 5 ms steps so stop cuts a pause short; returns false once stopping, and a zero wait
  // returns at once.
  bool wait(std::chrono::milliseconds ms) {
    const auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) {
      if (stopping_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping_;
  }
  bool send_all(int c, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      // MSG_NOSIGNAL makes a write to a client that has gone return an error instead of raising
      // SIGPIPE in the test process; the false result ends the script for this connection.
      ssize_t n = ::send(c, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Reads until the blank line after the headers and then Content-Length more bytes: with the
  // blank line at offset 40 and a length of 12, reading stops once 56 bytes are in.
  void serve(int c) {
    std::string in;
    char buf[8192];
    std::size_t head_end = std::string::npos, length = 0;
    while (true) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        if (stopping_) break;
        continue;
      }
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
      // The headers are searched once; a lowercased copy matches Content-Length in any case, 15 is
      // the length of "content-length:", and stoul skips the spaces after it.
      if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
        std::string lower = in.substr(0, head_end);
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        auto at = lower.find("content-length:");
        if (at != std::string::npos) length = std::stoul(lower.substr(at + 15));
      }
      if (head_end != std::string::npos && in.size() >= head_end + 4 + length) break;
    }
    FakeReply r;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A client that closes before the blank line leaves no record, and the fixed reply is used.
      if (head_end != std::string::npos)
        seen_.push_back({in.substr(0, head_end), in.substr(head_end + 4, length)});
      // A responder, when set, answers the request just recorded; otherwise the fixed reply is
      // copied under the lock, so set_reply from the test thread cannot change it mid-answer.
      r = responder_ && !seen_.empty() ? responder_(seen_.back()) : reply_;
    }
    if (wait(r.first_pause)) {
      // There is no Content-Length and the connection is closed, so the client can only take the
      // body as ending at the close.
      std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Type: " +
                         r.content_type + "\r\nConnection: close\r\n\r\n";
      bool ok = send_all(c, head);
      for (std::size_t i = 0; ok && i < r.pieces.size(); ++i) {
        // The pause comes only between pieces, never before the first; a stop during it ends the
        // script.
        if (i > 0 && r.pause.count() > 0 && !wait(r.pause)) ok = false;
        // Each connection stores this when it starts its first piece, so the last connection to do
        // so sets what first_piece_sent returns.
        if (i == 0) first_sent_.store(std::chrono::steady_clock::now().time_since_epoch().count());
        if (ok) ok = send_all(c, r.pieces[i]);
      }
      // Repeats the last piece every `pause` until a send fails or the server stops; with a zero
      // pause the repeats follow each other with no wait.
      while (ok && r.endless && !r.pieces.empty() && wait(r.pause))
        ok = send_all(c, r.pieces.back());
      // Stays open and silent, checking for stop every 50 ms; a client leaving does not end this
      // loop, only stop does.
      while (ok && r.hold_open && wait(std::chrono::milliseconds(50))) {
      }
    }
    ::close(c);
  }

  // reply_, responder_ and seen_ are shared with the connection threads and are read or written
  // only under mutex_.
  FakeReply reply_;
  std::function<FakeReply(const Seen&)> responder_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  // Written by connection threads and read by the test thread, hence atomic.
  std::atomic<std::chrono::steady_clock::rep> first_sent_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

}  // namespace korvel::test
