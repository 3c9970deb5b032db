// A small HTTP/1.1 server on 127.0.0.1 for the update tests: fixed answers by
// path, including ones that never come.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvel::update::testing {

// Serves one connection at a time on a background thread, looking up each request's path in a
// table that tests change through set and clear; a path with no entry gets a 404 with the body
// "not found".
class LoopbackServer {
 public:
  struct Answer {
    Answer(int s = 200, std::string b = {}, std::string l = {}, bool h = false, int d = 0)
        : status(s), body(std::move(b)), location(std::move(l)), hang(h), drip_ms(d) {}
    int status;
    std::string body;
    std::string location;  // for redirects
    bool hang;             // read the request, never answer
    int drip_ms;           // send the answer one byte at a time, this far apart
  };

  // The value-initialised address carries port zero, so the kernel picks a free port, which
  // getsockname reads back for url.
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown and the 100 ms poll timeout let serve see stop_ so join can return; held sockets
  // are closed only after the thread has ended, since serve is the only other user of held_.
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (int fd : held_) ::close(fd);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Locked because serve reads the table from its own thread; a second set for the same path
  // replaces the earlier answer.
  void set(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // A timeout, an error or an interruption just loops back to recheck stop_.
      if (::poll(&p, 1, 100) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      // Reads only up to the blank line ending the headers; any request body is left unread.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10 and the path is "/a?x=1", so a query
      // string must be part of the key given to set.
      const auto first_space = request.find(' ');
      const auto second_space = request.find(' ', first_space + 1);
      const std::string path =
          first_space == std::string::npos
              ? ""
              : request.substr(first_space + 1, second_space - first_space - 1);
      Answer answer{404, "not found", "", false};
      {
        std::lock_guard lock(mutex_);
        if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
      }
      // The socket stays open until the destructor, so the client waits for an answer that never
      // comes.
      if (answer.hang) {
        held_.push_back(client);
        continue;
      }
      std::string response = "HTTP/1.1 " + std::to_string(answer.status) +
                             " X\r\nContent-Length: " + std::to_string(answer.body.size()) +
                             "\r\nConnection: close\r\n";
      if (!answer.location.empty()) response += "Location: " + answer.location + "\r\n";
      response += "\r\n" + answer.body;
      std::size_t sent = 0;
      // Also stops on stop_, so a dripping answer holds up the destructor by at most the current
      // pause.
      while (sent < response.size() && !stop_) {
        const std::size_t header_end = response.size() - answer.body.size();
        // Until the header is fully out, the rest of the response is offered in one send; from the
        // end of the header on, with drip_ms set, each send carries one byte.
        const std::size_t chunk =
            answer.drip_ms > 0 && sent >= header_end ? 1 : response.size() - sent;
        // MSG_NOSIGNAL turns a write to a client that has gone away into an error instead of a
        // SIGPIPE that would end the test process.
        const auto wrote = ::send(client, response.data() + sent, chunk, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
        if (answer.drip_ms > 0 && sent > header_end) {
          std::this_thread::sleep_for(std::chrono::milliseconds(answer.drip_ms));
        }
      }
      ::close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  // Sockets of hang answers, appended by serve and closed by the destructor after join.
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace korvel::update::testing
