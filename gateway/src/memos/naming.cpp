/*
 * Validates memo file names arriving from outside and derives new ones. A suggested or
 * text-derived base is cleaned code point by code point through the UTF-8 helpers. `free_name`
 * then appends numbers until the caller's `taken` test passes, and `pdf_name` swaps the suffix.
 * All functions are pure and share only `kMemoSuffix` and `kMaxBaseChars`.
 */
#include "memos/naming.h"

#include "memos/utf8.h"
#include "util/text.h"

namespace korvel::memos {

namespace {

bool ends_with_md_any_case(std::string_view s) {
  if (s.size() < kMemoSuffix.size()) return false;
  // Only the last three bytes are lower-cased, so "Notes.MD" matches.
  return util::ascii_lower(s.substr(s.size() - kMemoSuffix.size())) == kMemoSuffix;
}

bool is_forbidden(char32_t c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

}  // namespace

bool is_memo_name(std::string_view name) {
  if (name.size() <= kMemoSuffix.size() || name.size() > 255) return false;
  // Unlike `clean_base`, this check needs the suffix in lower case. Bytes from 0x80 up pass, so
  // UTF-8 names are accepted.
  if (name.substr(name.size() - kMemoSuffix.size()) != kMemoSuffix) return false;
  if (name.front() == '.') return false;
  // Rejects ".." anywhere, so "a..b.md" fails too.
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string clean_base(std::string_view suggested) {
  if (ends_with_md_any_case(suggested)) suggested.remove_suffix(kMemoSuffix.size());
  std::u32string kept;
  std::size_t pos = 0;
  while (pos < suggested.size()) {
    char32_t c = next_code_point(suggested, pos);
    if (is_forbidden(c) || c == 0xFFFD) continue;
    if (is_space(c)) c = ' ';
    // Only a repeat of the same character is skipped. Example: "  My..Memo  .MD" loses its suffix
    // and then builds " My.Memo ".
    if ((c == '.' || c == ' ') && !kept.empty() && kept.back() == c) continue;
    kept.push_back(c);
  }
  auto edge = [](char32_t c) { return c == '.' || c == ' '; };
  std::size_t b = 0;
  while (b < kept.size() && edge(kept[b])) ++b;
  kept.erase(0, b);
  // Cutting happens before trailing dots and blanks are stripped, so the result may end up shorter
  // than kMaxBaseChars.
  if (kept.size() > kMaxBaseChars) kept.resize(kMaxBaseChars);
  while (!kept.empty() && edge(kept.back())) kept.pop_back();
  std::string out;
  for (char32_t c : kept) append_utf8(out, c);
  return out;
}

std::string base_from_text(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string t = util::trim(line);
    if (t.empty()) continue;
    std::size_t h = 0;
    while (h < t.size() && t[h] == '#') ++h;
    // Returns after the first non-blank line even if cleaning leaves it empty. Example: "## Plan "
    // gives "Plan".
    return clean_base(util::trim(std::string_view(t).substr(h)));
  }
  return "";
}

std::string free_name(const std::string& base,
                      const std::function<bool(const std::string&)>& taken) {
  std::string name = base + std::string(kMemoSuffix);
  for (int n = 2; taken(name); ++n)
    name = base + " " + std::to_string(n) + std::string(kMemoSuffix);
  return name;
}

std::string pdf_name(std::string_view memo_name) {
  if (ends_with_md_any_case(memo_name)) memo_name.remove_suffix(kMemoSuffix.size());
  return std::string(memo_name) + ".pdf";
}

}  // namespace korvel::memos
