// Incremental readers of streamed answers: bytes arrive in pieces cut
// anywhere (inside a line, a field or a UTF-8 sequence) and come out as whole
// lines, whole server-sent events, or text that ends on a character boundary.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::providers {

// Splits bytes into lines ("\n" or "\r\n"); a line longer than the cap is an
// error (the stream is then unusable).
class LineReader {
 public:
  explicit LineReader(std::size_t max_line = 1024 * 1024) : max_line_(max_line) {}
  // Appends bytes; the completed lines (without their ending). Sets
  // too_long() and returns what was complete before when a line grows past the cap.
  std::vector<std::string> feed(std::string_view bytes);
  // What is left after the stream ended (a last line without "\n").
  std::string finish();
  bool too_long() const { return too_long_; }

 private:
  std::size_t max_line_;
  std::string pending_;
  bool too_long_ = false;
};

// Server-sent events: "event:" and "data:" fields (several data lines joined
// by "\n"), comments and unknown fields skipped, an empty line ends an event.
class SseReader {
 public:
  struct Event {
    std::string event;  // empty: the default "message"
    std::string data;
  };
  explicit SseReader(std::size_t max_line = 1024 * 1024) : lines_(max_line) {}
  std::vector<Event> feed(std::string_view bytes);
  // An event not closed by an empty line when the stream ended.
  std::optional<Event> finish();
  bool too_long() const { return lines_.too_long() || too_long_; }

 private:
  void take(const std::string& line, std::vector<Event>& out);
  LineReader lines_;
  Event current_;
  bool has_data_ = false;
  bool too_long_ = false;
};

// Holds back an unfinished UTF-8 sequence at the end of a piece so that each
// piece handed on is whole characters.
class Utf8Joiner {
 public:
  std::string feed(std::string_view bytes);
  std::string finish();  // whatever is held (a broken sequence stays as it was)

 private:
  std::string held_;
};

}  // namespace korvel::providers
