/*
 * Finds, reads and rewrites the front-matter block at the top of a memo by scanning lines, not by
 * running a YAML parser. find_front_matter gives the block as byte offsets. The title, tags and
 * rewrite functions all start from it and walk the inner lines through for_each_inner_line, so
 * they agree on where the block lies. Double-quoted values are decoded by nlohmann::json and
 * single-quoted ones by hand. hashtags scans the whole text by code point, and memo_tags merges
 * both tag sources in order of first appearance.
 */
#include "memos/front_matter.h"

#include <nlohmann/json.hpp>

#include "memos/utf8.h"
#include "util/text.h"

namespace korvel::memos {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Byte offsets of one line. When the last line has no break, end and next both equal the text
// size, so a loop that advances by next stops there.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;   // before the line break
  std::size_t next = 0;  // after the line break
};

Line line_at(std::string_view text, std::size_t pos) {
  Line l;
  l.begin = pos;
  const auto nl = text.find('\n', pos);
  l.end = nl == std::string_view::npos ? text.size() : nl;
  l.next = nl == std::string_view::npos ? text.size() : nl + 1;
  return l;
}

// The line without its carriage return and trailing blanks.
std::string_view content(std::string_view text, const Line& l) {
  // Dropping the carriage return lets CRLF files match "---" and field keys the same way LF files
  // do.
  std::string_view s = text.substr(l.begin, l.end - l.begin);
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// "key:" at the start of a line, followed by the end or white space; the key.
std::optional<std::string_view> field_key(std::string_view line) {
  // A key may not start with '-', so list items such as "- a: b" are never taken for fields.
  if (line.empty() || !is_key_char(line[0]) || line[0] == '-') return std::nullopt;
  std::size_t i = 0;
  while (i < line.size() && is_key_char(line[i])) ++i;
  if (i >= line.size() || line[i] != ':') return std::nullopt;
  // The colon must end the line or be followed by a blank: "title: x" and "title:" give "title",
  // but "title:x" gives nothing.
  if (i + 1 < line.size() && line[i + 1] != ' ' && line[i + 1] != '\t') return std::nullopt;
  return line.substr(0, i);
}

// The value after "key:" of a field line.
std::string field_value(std::string_view line) {
  // Callers pass only lines that field_key accepted. Keys hold no ':', so the first colon is the
  // key's own colon, even when the value contains more.
  const auto colon = line.find(':');
  return util::trim(line.substr(colon + 1));
}

std::string unquote(std::string_view raw) {
  std::string v = util::trim(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    try {
      auto j = nlohmann::json::parse(v);
      if (j.is_string()) return j.get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    return v.substr(1, v.size() - 2);
  }
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      out.push_back(v[i]);
      // Inside single quotes a doubled quote stands for one quote. For 'it''s', the quote at index
      // 3 is kept and index 4 is skipped, which gives it's.
      if (v[i] == '\'' && i + 2 < v.size() && v[i + 1] == '\'') ++i;
    }
    return out;
  }
  return v;
}

// Splits "[a, "b, c", 'd']" at the commas outside quotes.
std::vector<std::string> split_flow_list(std::string_view inner) {
  // Quote characters stay in the items for unquote to handle. A backslash inside double quotes
  // keeps the next character from closing them. For a, "b, c", 'd' this gives "a", " \"b, c\"" and
  // " 'd'". Empty input gives one empty item, which callers drop.
  std::vector<std::string> items;
  std::string cur;
  char quote = 0;
  bool escaped = false;
  for (char c : inner) {
    if (quote) {
      cur.push_back(c);
      if (quote == '"' && c == '\\' && !escaped) {
        escaped = true;
        continue;
      }
      if (c == quote && !escaped) quote = 0;
      escaped = false;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    if (c == ',') {
      items.push_back(cur);
      cur.clear();
      continue;
    }
    cur.push_back(c);
  }
  items.push_back(cur);
  return items;
}

template <typename F>
void for_each_inner_line(std::string_view text, const FrontMatter& fm, F&& f) {
  // The callback returns false to stop early. Lines are read up to inner_end, the start of the
  // closing "---" line.
  std::size_t pos = fm.inner_begin;
  while (pos < fm.inner_end) {
    Line l = line_at(text, pos);
    if (!f(l)) return;
    pos = l.next;
  }
}

bool is_tag_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || is_kana(c) || is_cjk_ideograph(c);
}

// A linear scan that keeps the order of first appearance. The lists here are a memo's tags.
void add_unique(std::vector<std::string>& list, std::string v) {
  for (const auto& x : list) {
    if (x == v) return;
  }
  list.push_back(std::move(v));
}

std::string tags_line(const std::vector<std::string>& tags) {
  std::string line = "tags: [";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i) line += ", ";
    const auto& t = tags[i];
    // A tag is written bare only when it is non-empty, has no surrounding blanks and contains none
    // of these characters. Any other tag becomes a JSON string, so "a, b" is written as "a, b" in
    // double quotes and split_flow_list later reads it back as one item.
    const bool plain = !t.empty() && t.find_first_of(",[]\"':#{}&*!|>%@`") == std::string::npos &&
                       util::trim(t) == t;
    line += plain ? t : nlohmann::json(t).dump();
  }
  line += "]";
  return line;
}

}  // namespace

FrontMatter find_front_matter(std::string_view text) {
  FrontMatter fm;
  std::size_t start = text.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
  Line first = line_at(text, start);
  // A "---" line with nothing after it cannot open a block.
  if (content(text, first) != "---" || first.next >= text.size()) return fm;
  bool has_field = false;
  bool in_field = false;
  std::size_t pos = first.next;
  while (pos < text.size()) {
    Line l = line_at(text, pos);
    std::string_view s = content(text, l);
    if (s == "---") {
      // A closing "---" before any field means the text opens with a rule, as in "---\n\n---", so
      // no block is reported.
      if (!has_field) return fm;
      fm.present = true;
      fm.inner_begin = first.next;
      fm.inner_end = l.begin;
      fm.end = l.next;
      return fm;
    }
    const bool blank = util::trim(s).empty();
    // The blank test comes before s[0], so s[0] is never read on an empty line.
    if (field_key(s)) {
      has_field = in_field = true;
    } else if (blank || s[0] == '#') {
      // blank lines and comments are allowed anywhere
    } else if (in_field && (s[0] == ' ' || s[0] == '\t' || s.substr(0, 2) == "- " || s == "-")) {
      // the continuation of a field (an indented value or a list item)
    } else {
      return fm;
    }
    pos = l.next;
  }
  // Without a closing "---" line there is no block.
  return fm;
}

std::string_view body_of(std::string_view text) {
  FrontMatter fm = find_front_matter(text);
  if (fm.present) return text.substr(fm.end);
  // A text with no block still loses its byte-order mark.
  if (text.substr(0, kBom.size()) == kBom) return text.substr(kBom.size());
  return text;
}

std::optional<std::string> front_matter_title(std::string_view text) {
  FrontMatter fm = find_front_matter(text);
  if (!fm.present) return std::nullopt;
  std::optional<std::string> title;
  for_each_inner_line(text, fm, [&](const Line& l) {
    std::string_view s = content(text, l);
    // Only the first title field is read, because the walk stops there.
    if (field_key(s) == std::optional<std::string_view>("title")) {
      title = unquote(field_value(s));
      return false;
    }
    return true;
  });
  return title;
}

std::vector<std::string> front_matter_tags(std::string_view text) {
  std::vector<std::string> tags;
  FrontMatter fm = find_front_matter(text);
  if (!fm.present) return tags;
  bool in_block_list = false;
  bool done = false;
  for_each_inner_line(text, fm, [&](const Line& l) {
    std::string_view s = content(text, l);
    if (in_block_list) {
      std::string t = util::trim(s);
      // The line is trimmed first, so indented items such as "  - a" are read too. Blank lines are
      // skipped, and the first other line ends the list.
      if (t.size() >= 1 && t[0] == '-') {
        // unquote trims after the dash is removed, so "- 'x y'" gives x y.
        std::string item = unquote(std::string_view(t).substr(1));
        if (!item.empty()) add_unique(tags, item);
        return true;
      }
      if (t.empty()) return true;
      return false;
    }
    if (field_key(s) != std::optional<std::string_view>("tags")) return true;
    std::string v = field_value(s);
    // "tags:" with nothing after it starts a block list on the following lines.
    if (v.empty()) {
      in_block_list = true;
      return true;
    }
    // Brackets are removed only when both are present. Otherwise the bare value is still split at
    // commas, so "tags: a, b" gives a and b.
    if (v.front() == '[' && v.back() == ']') v = v.substr(1, v.size() - 2);
    for (const auto& item : split_flow_list(v)) {
      std::string t = unquote(item);
      if (!t.empty()) add_unique(tags, t);
    }
    done = true;
    return false;
  });
  (void)done;
  return tags;
}

std::vector<std::string> hashtags(std::string_view text) {
  std::vector<std::string> tags;
  std::size_t pos = 0;
  // Starting from a space lets a '#' at the very start of the text open a tag.
  char32_t prev = ' ';
  while (pos < text.size()) {
    char32_t c = next_code_point(text, pos);
    if (c == '#' && is_space(prev)) {
      std::size_t end = pos;
      std::size_t probe = pos;
      while (probe < text.size()) {
        std::size_t before = probe;
        char32_t t = next_code_point(text, probe);
        if (!is_tag_char(t)) {
          probe = before;
          break;
        }
        end = probe;
      }
      if (end > pos) {
        add_unique(tags, std::string(text.substr(pos, end - pos)));
        // Setting a non-space here stops a '#' right after a tag from opening another. "#a#b"
        // gives only a. "##a" and "# Heading" give nothing.
        prev = 'x';
        pos = end;
        continue;
      }
    }
    prev = c;
  }
  return tags;
}

std::vector<std::string> memo_tags(std::string_view text) {
  std::vector<std::string> tags = front_matter_tags(text);
  // hashtags scans the whole text, including the front-matter block itself.
  for (auto& t : hashtags(text)) add_unique(tags, std::move(t));
  return tags;
}

std::string quoted_title(std::string_view title) {
  return nlohmann::json(std::string(title)).dump();
}

std::string with_fields(std::string_view text, const std::optional<std::string>& title,
                        const std::optional<std::vector<std::string>>& tags) {
  const std::string title_line = title ? "title: " + quoted_title(*title) : "";
  const std::string tag_line = tags ? tags_line(*tags) : "";
  FrontMatter fm = find_front_matter(text);
  // With no block, leading line breaks are dropped and the new block goes after any byte-order
  // mark, followed by one blank line. For "\n\nHello" with title T, the result is the opening
  // "---", a title line, the closing "---", a blank line and Hello.
  if (!fm.present) {
    std::string_view rest = text;
    std::string out;
    if (rest.substr(0, kBom.size()) == kBom) {
      out += kBom;
      rest.remove_prefix(kBom.size());
    }
    while (!rest.empty() && (rest.front() == '\n' || rest.front() == '\r')) rest.remove_prefix(1);
    out += "---\n";
    if (title) out += title_line + "\n";
    if (tags) out += tag_line + "\n";
    out += "---\n";
    if (!rest.empty()) out += "\n" + std::string(rest);
    return out;
  }
  // Rewrite the inner lines: replace the title and tags fields (a block list
  // of tags goes with its field), add the missing ones at the top.
  std::string inner;
  // A field that was not asked for counts as done from the start, so it is never added.
  bool title_done = !title;
  bool tags_done = !tags;
  bool skipping_list = false;
  for_each_inner_line(text, fm, [&](const Line& l) {
    std::string_view s = content(text, l);
    std::string_view raw = text.substr(l.begin, l.next - l.begin);
    if (skipping_list) {
      std::string t = util::trim(s);
      // This drops the old block list of a replaced "tags:" field: dash lines and indented lines.
      // A blank line or any other line ends the skipping and is kept.
      if (!t.empty() && (t[0] == '-' || s[0] == ' ' || s[0] == '\t')) return true;
      skipping_list = false;
    }
    auto key = field_key(s);
    if (key == std::optional<std::string_view>("title") && title) {
      // Only the first occurrence of each field is replaced. Later duplicates are dropped.
      if (!title_done) inner += title_line + "\n";
      title_done = true;
      return true;
    }
    if (key == std::optional<std::string_view>("tags") && tags) {
      if (!tags_done) inner += tag_line + "\n";
      tags_done = true;
      skipping_list = field_value(s).empty();
      return true;
    }
    inner += raw;
    if (!raw.empty() && raw.back() != '\n') inner += "\n";
    return true;
  });
  std::string head;
  // Fields that were not already in the block go above the existing lines.
  if (!title_done) head += title_line + "\n";
  if (!tags_done) head += tag_line + "\n";
  // The opening line, the closing "---" and the body are copied unchanged.
  std::string out(text.substr(0, fm.inner_begin));
  out += head + inner;
  out += text.substr(fm.inner_end);
  return out;
}

}  // namespace korvel::memos
