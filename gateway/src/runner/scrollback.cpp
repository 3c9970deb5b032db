#include "runner/scrollback.h"

namespace korvel::runner {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the sequence a lead byte starts, 0 when it cannot start one.
std::size_t sequence_length(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// Whether the i-th byte (i >= 1) after lead `lead` may follow it.
bool continues(unsigned char lead, std::size_t i, unsigned char c) {
  if (c < 0x80 || c > 0xBF) return false;
  if (i != 1) return true;
  switch (lead) {
    case 0xE0:
      return c >= 0xA0;  // no overlong three-byte forms
    case 0xED:
      return c <= 0x9F;  // no surrogates
    case 0xF0:
      return c >= 0x90;  // no overlong four-byte forms
    case 0xF4:
      return c <= 0x8F;  // nothing above U+10FFFF
    default:
      return true;
  }
}

// Appends the valid text of `in` to `out`; returns how many bytes at the end
// form an unfinished (but so far valid) sequence, which are not consumed.
std::size_t convert(std::string_view in, std::string& out) {
  std::size_t i = 0;
  while (i < in.size()) {
    const auto lead = static_cast<unsigned char>(in[i]);
    const std::size_t len = sequence_length(lead);
    if (len == 1) {
      // Copy a run of ASCII at once.
      std::size_t j = i + 1;
      while (j < in.size() && static_cast<unsigned char>(in[j]) < 0x80) ++j;
      out.append(in.substr(i, j - i));
      i = j;
      continue;
    }
    if (len == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t k = 1;
    while (k < len && i + k < in.size() &&
           continues(lead, k, static_cast<unsigned char>(in[i + k]))) {
      ++k;
    }
    if (k == len) {
      out.append(in.substr(i, len));
      i += len;
    } else if (i + k == in.size()) {
      return in.size() - i;  // cut by the end of the piece
    } else {
      out.append(kReplacement);  // a broken sequence counts as one bad character
      i += k;
    }
  }
  return 0;
}

}  // namespace

std::string Utf8Stream::feed(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + pending_.size());
  std::string_view in = bytes;
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_;
    joined.append(bytes);
    in = joined;
  }
  const std::size_t held = convert(in, out);
  pending_.assign(in.substr(in.size() - held));
  return out;
}

std::string Utf8Stream::flush() {
  std::string out = pending_.empty() ? "" : std::string(kReplacement);
  pending_.clear();
  return out;
}

bool valid_utf8(std::string_view text) {
  std::string out;
  return convert(text, out) == 0 && out == text;
}

void Scrollback::append(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() <= cap_) return;
  // Drop an eighth more than needed so that trimming is not repeated for
  // every small piece, then move on to the next line start, or failing that
  // to the next code point.
  std::size_t cut = buffer_.size() - cap_ + cap_ / 8;
  if (cut > buffer_.size()) cut = buffer_.size();
  const std::size_t newline = buffer_.find('\n', cut == 0 ? 0 : cut - 1);
  if (newline != std::string::npos) {
    cut = newline + 1;
  } else {
    while (cut < buffer_.size() && (static_cast<unsigned char>(buffer_[cut]) & 0xC0) == 0x80) {
      ++cut;
    }
  }
  buffer_.erase(0, cut);
  dropped_ += cut;
}

}  // namespace korvel::runner
