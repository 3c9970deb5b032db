/*
 * Turns bytes cut at any point into whole units: LineReader keeps a partial line in pending_ until
 * its newline comes, SseReader passes each finished line to take to build events, and Utf8Joiner
 * holds back an incomplete trailing UTF-8 sequence. Leftovers carry over between feed calls, so
 * finish must follow the last feed to get what is still buffered.
 */
#include "providers/stream_parsers.h"

namespace korvel::providers {

std::vector<std::string> LineReader::feed(std::string_view bytes) {
  std::vector<std::string> out;
  if (too_long_) return out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t nl = bytes.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    // The cap is checked before appending, on the line's length so far: with a cap of 10, 6
    // pending plus 5 new bytes trips it, and every later feed then returns nothing.
    if (pending_.size() + (end - start) > max_line_) {
      too_long_ = true;
      pending_.clear();
      return out;
    }
    pending_.append(bytes.substr(start, end - start));
    if (nl == std::string_view::npos) break;
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    out.push_back(std::move(pending_));
    pending_.clear();
    start = nl + 1;
  }
  return out;
}

std::string LineReader::finish() {
  std::string rest = std::move(pending_);
  pending_.clear();
  if (!rest.empty() && rest.back() == '\r') rest.pop_back();
  return rest;
}

void SseReader::take(const std::string& line, std::vector<Event>& out) {
  if (line.empty()) {
    // An empty line closes the event; one that had no data field is dropped along with its event
    // name.
    if (has_data_) out.push_back(std::move(current_));
    current_ = {};
    has_data_ = false;
    return;
  }
  if (line.front() == ':') return;  // a comment (keep-alive)
  const std::size_t colon = line.find(':');
  const std::string field = line.substr(0, colon);
  std::string value;
  if (colon != std::string::npos) {
    value = line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
  }
  if (field == "event") {
    current_.event = value;
  } else if (field == "data") {
    if (has_data_) current_.data.push_back('\n');
    current_.data += value;
    has_data_ = true;
  }
}

std::vector<SseReader::Event> SseReader::feed(std::string_view bytes) {
  std::vector<Event> out;
  for (const auto& line : lines_.feed(bytes)) take(line, out);
  return out;
}

std::optional<SseReader::Event> SseReader::finish() {
  std::vector<Event> out;
  const std::string rest = lines_.finish();
  if (!rest.empty()) take(rest, out);
  // The empty line closes whatever event the unterminated stream left open.
  take("", out);
  if (out.empty()) return std::nullopt;
  return std::move(out.front());
}

namespace {

// The length of the UTF-8 sequence a lead byte starts; 1 for anything else.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string Utf8Joiner::feed(std::string_view bytes) {
  std::string text = std::move(held_);
  held_.clear();
  text.append(bytes);
  // Look back at most three bytes for a lead byte whose sequence is cut.
  const std::size_t n = text.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further
    // For "é" (C3 A9) cut after C3, back is 1 and the sequence length is 2, so C3 is held for the
    // next piece.
    if (sequence_length(c) > back) {
      held_ = text.substr(n - back);
      text.resize(n - back);
    }
    break;
  }
  return text;
}

std::string Utf8Joiner::finish() {
  std::string rest = std::move(held_);
  held_.clear();
  return rest;
}

}  // namespace korvel::providers
