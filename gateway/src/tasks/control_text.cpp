#include "tasks/control_text.h"

#include <cstdint>
#include <vector>

namespace korvel::tasks {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  std::uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  std::uint32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Index just past a string introduced by ESC ] / P / X / ^ / _ that starts
// at `i` (the byte after the introducer): after its BEL or ESC \, or the end.
std::size_t skip_string(std::string_view s, std::size_t i, bool bel_ends) {
  for (; i < s.size(); ++i) {
    if (bel_ends && s[i] == kBel) return i + 1;
    if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
  }
  return s.size();
}

// Index just past the escape sequence that starts with ESC at `i`.
std::size_t skip_escape(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  if (j >= s.size()) return j;
  const char kind = s[j];
  if (kind == '[') {
    ++j;
    while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F) ++j;  // parameters
    while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;  // intermediates
    if (j < s.size() && s[j] >= 0x40 && s[j] <= 0x7E) ++j;     // final
    return j;
  }
  if (kind == ']') return skip_string(s, j + 1, true);
  if (kind == 'P' || kind == 'X' || kind == '^' || kind == '_') return skip_string(s, j + 1, false);
  while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;  // intermediates, as in ESC ( B
  if (j < s.size() && s[j] >= 0x30 && s[j] <= 0x7E) ++j;
  return j;
}

// The line being built: whole characters, so a backspace removes one character.
struct Line {
  std::vector<std::string> chars;
  bool restart = false;  // a carriage return came; the next character starts the line over

  void put(std::string_view ch) {
    if (restart) {
      chars.clear();
      restart = false;
    }
    chars.emplace_back(ch);
  }
  void flush(std::string& out) {
    for (const auto& c : chars) out += c;
    chars.clear();
    restart = false;
  }
};

}  // namespace

std::string strip_control_sequences(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  Line line;
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == kEsc) {
      i = skip_escape(raw, i);
    } else if (c == '\n') {
      line.flush(out);
      out += '\n';
      ++i;
    } else if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') {
        ++i;  // the line feed ends the line
      } else {
        line.restart = true;
        ++i;
      }
    } else if (c == '\b') {
      if (!line.restart && !line.chars.empty()) line.chars.pop_back();
      ++i;
    } else if (c == '\t') {
      line.put("\t");
      ++i;
    } else if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F) {
      ++i;  // other controls (BEL, NUL, ...) draw nothing
    } else {
      const std::size_t len = utf8_length(raw, i);
      if (len == 0) {
        line.put(kReplacement);
        ++i;
      } else {
        line.put(raw.substr(i, len));
        i += len;
      }
    }
  }
  line.flush(out);
  return out;
}

std::string last_lines(std::string_view text, std::size_t max_lines) {
  if (max_lines == 0) return {};
  std::size_t end = text.size();
  // A final line break does not start another line.
  std::size_t pos = end;
  if (pos > 0 && text[pos - 1] == '\n') --pos;
  std::size_t count = 0;
  while (pos > 0) {
    if (text[pos - 1] == '\n' && ++count == max_lines)
      return std::string(text.substr(pos, end - pos));
    --pos;
  }
  return std::string(text);
}

}  // namespace korvel::tasks
