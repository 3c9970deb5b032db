// The output of a job as the terminal views see it: bytes from the pseudo-
// terminal turned into valid UTF-8 (so every chunk can travel in a JSON
// frame), counted from the start of the job, and the most recent part kept
// in a bounded buffer for snapshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::runner {

// Turns a byte stream into valid UTF-8 piece by piece: a sequence cut at the
// end of one piece is completed by the next; bytes that cannot start or
// continue a sequence become U+FFFD.
class Utf8Stream {
 public:
  // The valid text of `bytes` plus whatever was held back from before.
  std::string feed(std::string_view bytes);
  // The held-back bytes of an unfinished sequence, as U+FFFD (end of stream).
  std::string flush();

 private:
  std::string pending_;  // start of a sequence cut by the piece's end
};

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool valid_utf8(std::string_view text);

// The last part of a job's output, at most `cap` bytes, always starting at
// the beginning of a line when one fits, and at the start of a code point.
class Scrollback {
 public:
  explicit Scrollback(std::size_t cap) : cap_(cap) {}

  // Appends valid UTF-8 text; drops old output when over the cap.
  void append(std::string_view text);
  const std::string& buffer() const { return buffer_; }
  // Bytes of output dropped before the buffer's first byte.
  std::uint64_t offset() const { return dropped_; }
  // Bytes of output so far.
  std::uint64_t end() const { return dropped_ + buffer_.size(); }
  std::size_t cap() const { return cap_; }

 private:
  std::size_t cap_;
  std::string buffer_;
  std::uint64_t dropped_ = 0;
};

}  // namespace korvel::runner
