// Memo text: the optional front-matter block at the top, the title and tags
// it carries, and the hashtags written in the text. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::memos {

// Where the front-matter block sits in a memo's text. The block is a first
// line "---" (after an optional byte-order mark), lines of "key: value"
// fields, and a closing "---" line. A text that merely opens with a Markdown
// rule is not taken for one: every line inside must read as a field, a
// continuation of one or a comment, and at least one must be a field.
struct FrontMatter {
  bool present = false;
  std::size_t inner_begin = 0;  // first byte of the lines inside the block
  std::size_t inner_end = 0;    // first byte of the closing "---" line
  std::size_t end = 0;          // first byte after the block (after its line break)
};

FrontMatter find_front_matter(std::string_view text);

// The text after the front-matter block (the whole text without one).
std::string_view body_of(std::string_view text);

// The front-matter title ("title: value"): a JSON string is decoded exactly,
// a single-quoted value as YAML does, other surrounding quotes removed.
std::optional<std::string> front_matter_title(std::string_view text);
// The front-matter tags ("tags: [a, b]" or a list of "- a" lines), each
// trimmed and unquoted; empty items dropped.
std::vector<std::string> front_matter_tags(std::string_view text);

// Every hashtag in the text: "#" at the start or after white space, followed
// by letters A-Z, digits, "_", "-", kana or CJK ideographs. Each once, in
// order of first appearance.
std::vector<std::string> hashtags(std::string_view text);

// Front-matter tags, then the hashtags of the whole text, each once.
std::vector<std::string> memo_tags(std::string_view text);

// The text with its front matter carrying `title` (as a JSON string) and, when
// given, `tags` ("tags: [a, b]"): lines already there are replaced, missing
// ones added, a block put at the top when there is none. Everything else is
// kept byte for byte.
std::string with_fields(std::string_view text, const std::optional<std::string>& title,
                        const std::optional<std::vector<std::string>>& tags);

// The title value as written into front matter: a JSON string.
std::string quoted_title(std::string_view title);

}  // namespace korvel::memos
