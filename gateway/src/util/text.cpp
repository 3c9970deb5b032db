/*
 * Byte-level text helpers that treat strings as UTF-8 only where it matters: white space is ASCII,
 * code points are found by skipping continuation bytes, and lower-casing changes only A–Z. Random
 * ids and hex strings take their bytes from getrandom. If that call fails with any error other
 * than EINTR, they use std::random_device instead.
 */
#include "util/text.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <vector>

namespace korvel::util {

namespace {
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// Continuation bytes have the pattern 10xxxxxx; the 0xC0 mask keeps the top two bits for the
// comparison.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string base36(unsigned long long v) {
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  // A do/while loop, so zero still gives "0". Digits are prepended, most significant first: 71 =
  // 1×36 + 35 gives "1z".
  do {
    out.insert(out.begin(), digits[v % 36]);
    v /= 36;
  } while (v);
  return out;
}
}  // namespace

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string collapse_space(std::string_view s) {
  std::string out;
  bool pending = false;
  for (char c : s) {
    if (is_space(c)) {
      // Leading white space is dropped because out is still empty. The blank is written only
      // before the next non-space character, so a trailing run adds nothing: "  a  b  " gives "a
      // b".
      pending = !out.empty();
    } else {
      if (pending) out.push_back(' ');
      pending = false;
      out.push_back(c);
    }
  }
  return out;
}

std::string shorten(std::string_view s, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_continuation(s[i])) continue;
    // The limit is checked at the lead byte of the next code point, before it is counted, so the
    // cut never splits a character. With max_chars 2, "héllo" is cut after the two bytes of "é"
    // and gives "hé…". A text of exactly max_chars code points is returned unchanged.
    if (chars == max_chars) return std::string(s.substr(0, i)) + "…";
    ++chars;
  }
  return std::string(s);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::size_t utf8_floor(std::string_view s, std::size_t offset) {
  // Offsets at or past the end are clamped to the size, which is always a boundary.
  if (offset >= s.size()) return s.size();
  while (offset > 0 && is_continuation(s[offset])) --offset;
  return offset;
}

namespace {
// Bytes from the kernel's generator (what std::random_device reads too,
// without opening and probing a device per call: ids are made per message).
void random_bytes(unsigned char* out, std::size_t n) {
  while (n > 0) {
    // getrandom may return fewer bytes than asked for, so the loop advances by the count it got.
    const ssize_t got = ::getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::random_device rd;  // no getrandom (a very old kernel)
      for (; n > 0; --n) *out++ = static_cast<unsigned char>(rd());
      return;
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}
}  // namespace

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  random_bytes(raw.data(), raw.size());
  const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes);
  for (unsigned v : raw) {
    out.push_back(hex[v >> 4]);
    out.push_back(hex[v & 0xF]);
  }
  return out;
}

std::string make_id(std::string_view prefix) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  unsigned char raw[8];
  random_bytes(raw, sizeof raw);
  unsigned long long r = 0;
  // The eight bytes are packed big-endian into one 64-bit value. Its base-36 form has up to 13
  // digits, of which only the leading 8 are kept; smaller values give a shorter tail.
  for (unsigned char b : raw) r = (r << 8) | b;
  std::string tail = base36(r);
  if (tail.size() > 8) tail.resize(8);
  // The millisecond time comes first, so ids with the same prefix and time-string length sort by
  // creation time.
  return std::string(prefix) + base36(static_cast<unsigned long long>(ms)) + "-" + tail;
}

std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace korvel::util
