/*
 * Chooses a memo's title and tags and writes them back into its front matter. finalise puts the
 * memo's own front-matter title and tags first, then a model's suggestion, then values derived by
 * rule from the body. The rule-based title comes from derive_title and the tags from
 * recurring_words. The remaining functions build the model request (an instruction plus a capped
 * copy of the memo) and parse its JSON answer into a Suggested.
 */
#include "memos/finalize.h"

#include <algorithm>
#include <map>
#include <set>

#include "memos/front_matter.h"
#include "memos/utf8.h"
#include "providers/answer_json.h"
#include "util/text.h"

namespace korvel::memos {

namespace {

std::string cut(std::string_view s, std::size_t max_chars) {
  std::size_t pos = 0;
  // Counts code points, not bytes, so a 60-character cut never splits a multi-byte character.
  for (std::size_t n = 0; pos < s.size() && n < max_chars; ++n) next_code_point(s, pos);
  return util::trim(s.substr(0, pos));
}

// A line made readable as a title: heading, list and quote marks and
// emphasis characters removed, white space collapsed.
std::string title_from_line(std::string_view line) {
  std::string t = util::trim(line);
  std::size_t i = 0;
  while (i < t.size() && (t[i] == '#' || t[i] == '>')) ++i;
  t = util::trim(std::string_view(t).substr(i));
  // A list marker is removed only when a blank follows it, so "*bold*" keeps its text.
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ')
    t = util::trim(std::string_view(t).substr(2));
  std::string plain;
  for (char c : t) {
    if (c != '*' && c != '`' && c != '_') plain.push_back(c);
  }
  return cut(util::collapse_space(plain), 60);
}

bool is_hashtag_line(std::string_view line) {
  std::string t = util::trim(line);
  // "#work" counts as a hashtag; "# Title", "##x" and a lone "#" do not.
  return !t.empty() && t[0] == '#' && t.size() > 1 && t[1] != '#' && t[1] != ' ';
}

std::string derive_title(std::string_view body) {
  std::string first;
  bool in_code = false;
  std::size_t pos = 0;
  while (pos < body.size()) {
    auto nl = body.find('\n', pos);
    std::string_view line =
        body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? body.size() : nl + 1;
    std::string t = util::trim(line);
    // A fence line toggles code mode and is itself skipped, so nothing inside a fenced block can
    // become the title.
    if (t.rfind("```", 0) == 0 || t.rfind("~~~", 0) == 0) {
      in_code = !in_code;
      continue;
    }
    // Lines made only of -, *, _ and = (rules and underlines) are skipped along with blank and
    // hashtag lines.
    if (in_code || t.empty() || is_hashtag_line(t) ||
        t.find_first_not_of("-*_=") == std::string::npos)
      continue;
    if (t[0] == '#') {
      std::string h = title_from_line(t);
      // A heading anywhere wins over an earlier plain line. A heading that strips to nothing, such
      // as a lone "#", is treated like a plain line.
      if (!h.empty()) return h;
    }
    if (first.empty()) first = title_from_line(t);
  }
  return first;
}

// The entries are lower case because words are folded to lower case before they are checked
// against this list.
const std::set<std::string>& stop_words() {
  static const std::set<std::string> words = {
      "about", "after", "again", "also", "been",  "before", "being", "both",  "could", "does",
      "done",  "each",  "from",  "have", "here",  "into",   "just",  "like",  "make",  "many",
      "more",  "most",  "much",  "must", "need",  "only",   "other", "over",  "same",  "should",
      "some",  "such",  "than",  "that", "their", "them",   "then",  "there", "these", "they",
      "this",  "those", "very",  "want", "were",  "what",   "when",  "where", "which", "while",
      "will",  "with",  "would", "your", "http",  "https",  "todo",  "memo",  "note",  "notes"};
  return words;
}

std::vector<std::string> recurring_words(std::string_view body) {
  std::map<std::string, std::pair<int, std::size_t>> seen;  // word -> count, first position
  std::size_t order = 0;
  auto note = [&](const std::string& w) {
    // The position recorded at first sight serves as the tie-breaker when words are ranked.
    auto [it, fresh] = seen.try_emplace(w, 0, order++);
    ++it->second.first;
  };
  enum class Kind { none, latin, katakana, kanji } kind = Kind::none;
  std::u32string run;
  auto flush = [&] {
    std::string w;
    for (char32_t c : run) append_utf8(w, c);
    // Latin words need at least four letters and must not be common words. Katakana and kanji runs
    // count when they are two to eight characters long.
    if (kind == Kind::latin && run.size() >= 4 && !stop_words().count(w)) note(w);
    if ((kind == Kind::katakana || kind == Kind::kanji) && run.size() >= 2 && run.size() <= 8)
      note(w);
    run.clear();
    kind = Kind::none;
  };
  std::size_t pos = 0;
  while (pos < body.size()) {
    char32_t c = next_code_point(body, pos);
    Kind k = Kind::none;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      k = Kind::latin;
      // ASCII capitals fold to lower case, so "Deploy" and "deploy" count as one word.
      if (c <= 'Z') c = c - 'A' + 'a';
    } else if ((c >= 0x30A0 && c <= 0x30FF)) {
      k = Kind::katakana;
    } else if (is_cjk_ideograph(c)) {
      k = Kind::kanji;
    }
    // Any change of character class ends the current run. Digits, punctuation and other scripts
    // end a word, so "abc1defg" yields "abc" and "defg".
    if (k != kind) flush();
    if (k == Kind::none) continue;
    kind = k;
    run.push_back(c);
  }
  flush();
  std::vector<std::pair<std::string, std::pair<int, std::size_t>>> ranked(seen.begin(), seen.end());
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.second.first != b.second.first) return a.second.first > b.second.first;
    return a.second.second < b.second.second;
  });
  std::vector<std::string> out;
  for (const auto& [w, stats] : ranked) {
    // Only words seen at least twice qualify, and at most three are kept. For example, "deploy"
    // seen three times and then "cache" and "queue" twice each, in that order, gives deploy,
    // cache, queue.
    if (stats.first < 2 || out.size() == 3) break;
    out.push_back(w);
  }
  return out;
}

}  // namespace

Finalised finalise(std::string_view text, const std::string& fallback_title,
                   const std::optional<Suggested>& suggested) {
  Finalised f;
  auto existing = front_matter_title(text);
  // A title made only of blanks counts as none.
  if (existing && !util::trim(*existing).empty()) {
    f.title = *existing;
  } else if (suggested && !suggested->title.empty()) {
    f.title = suggested->title;
  } else {
    f.title = derive_title(body_of(text));
    if (f.title.empty()) f.title = fallback_title;
  }
  f.tags = memo_tags(text);
  // Suggested tags are used only when the memo has no tags of its own, and rule-derived words only
  // when both are empty.
  if (f.tags.empty() && suggested) f.tags = suggested->tags;
  if (f.tags.empty()) f.tags = recurring_words(body_of(text));
  f.text = with_fields(text, f.title, f.tags);
  return f;
}

std::string finalise_instruction() {
  return "You file the user's notes. Read the note and answer with one JSON object only: "
         "{\"title\": \"a short title in the note's language\", \"tags\": [\"one to three "
         "short topic tags, lower case, no spaces\"]}.";
}

std::string finalise_question(std::string_view text) {
  // A long memo is cut: its start says what it is about.
  constexpr std::size_t kMaxQuestion = 12 * 1024;
  // At most 12 KiB is sent, cut back to a UTF-8 boundary.
  std::string_view body =
      text.substr(0, util::utf8_floor(text, std::min(text.size(), kMaxQuestion)));
  return std::string(body);
}

std::optional<Suggested> read_suggestion(std::string_view answer) {
  auto json = providers::json_in_answer(answer);
  if (!json) return std::nullopt;
  Suggested s;
  s.title = providers::line_member(*json, "title", 60);
  s.tags = providers::tags_member(*json, "tags", 5);
  // An answer that holds JSON but neither field counts as no suggestion.
  if (s.title.empty() && s.tags.empty()) return std::nullopt;
  return s;
}

}  // namespace korvel::memos
