/*
 * Holds the fixed table of five themes, each with English and Japanese labels and questions, and
 * keeps each theme's Markdown content as one store record under kThemes, keyed by the theme id.
 * fact_key reduces a line to the form facts are compared by, and append_unique uses it to add list
 * items to a content text without repeating a fact it already holds. Themes::list reads every
 * theme's content through content(), and save removes the record instead of storing blank text.
 */
#include "grow/themes.h"

#include <set>

#include "store/store.h"
#include "util/text.h"

namespace korvel::grow {

namespace {
// First argument of every store call in this file; the second is the theme id.
constexpr const char* kThemes = "grow-themes";

// Removes a leading "-", "*" or "+" only when a space follows it, so "-5 degrees" keeps its dash
// while "  - Likes tea " becomes "Likes tea".
std::string strip_marker(std::string_view line) {
  std::string t = util::trim(line);
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') {
    return util::trim(std::string_view(t).substr(2));
  }
  return t;
}
}  // namespace

// A function-local static is built once on first call, so the pointers find_theme returns stay
// valid for the rest of the program.
const std::vector<ThemeInfo>& theme_table() {
  static const std::vector<ThemeInfo> table = {
      {"work",
       "Work",
       {"What are you working on these days?", "Who do you usually work with?",
        "Which part of your work would you most like help with?"},
       "仕事",
       {"最近はどんな仕事をしていますか？", "ふだん誰と一緒に仕事をしていますか？",
        "仕事のどの部分をいちばん手伝ってほしいですか？"}},
      {"preferences",
       "Preferences",
       {"How do you like answers: short and direct, or detailed?",
        "Which tools and formats do you prefer?", "Is there anything you would rather I avoid?"},
       "好み",
       {"答えは短く端的なのと詳しいのと、どちらが好みですか？",
        "好きな道具や形式はありますか？", "避けてほしいことはありますか？"}},
      {"rhythm",
       "Daily rhythm",
       {"What does a typical day look like for you?", "When do you focus best?",
        "When should I not disturb you?"},
       "一日のリズム",
       {"ふだんの一日はどんな流れですか？", "いちばん集中できるのはいつですか？",
        "邪魔してほしくないのはいつですか？"}},
      {"principles",
       "Principles",
       {"Which principles guide how you make decisions?", "What matters most to you in your work?",
        "What would you never compromise on?"},
       "大切にしていること",
       {"物事を決めるとき、どんな考えを拠りどころにしていますか？",
        "仕事でいちばん大事にしていることは何ですか？", "決して譲れないことは何ですか？"}},
      {"interests",
       "Interests",
       {"What do you enjoy outside of work?", "What are you learning at the moment?",
        "Which topics could you talk about for hours?"},
       "興味",
       {"仕事以外で楽しんでいることは何ですか？", "いま学んでいることは何ですか？",
        "何時間でも話せる話題は何ですか？"}},
  };
  return table;
}

// Exact, case-sensitive linear search; an unknown id gives nullptr, which callers must check
// before use.
const ThemeInfo* find_theme(std::string_view id) {
  for (const auto& t : theme_table()) {
    if (id == t.id) return &t;
  }
  return nullptr;
}

// The marker is removed before white space is collapsed and lowered; for example "*  Likes   TEA"
// becomes "likes tea".
std::string fact_key(std::string_view line) {
  return util::ascii_lower(util::collapse_space(strip_marker(line)));
}

std::size_t append_unique(std::string& content, const std::vector<std::string>& lines) {
  std::set<std::string> known;
  std::size_t start = 0;
  // The `<=` lets the last line be read when content has no final newline; content ending in '\n'
  // (or empty content) gives one extra empty segment, whose empty key is skipped.
  while (start <= content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    auto key = fact_key(std::string_view(content).substr(start, end - start));
    if (!key.empty()) known.insert(std::move(key));
    start = end + 1;
  }
  std::size_t added = 0;
  for (const auto& line : lines) {
    std::string text = util::collapse_space(line);
    auto key = fact_key(text);
    // Inserting into `known` also catches a fact repeated within `lines` itself; blank lines give
    // an empty key and are never added.
    if (key.empty() || !known.insert(key).second) continue;
    // Starts the new item on its own line when existing content lacks a final newline.
    if (!content.empty() && content.back() != '\n') content.push_back('\n');
    // The stored line keeps the caller's case; only the comparison key is lowered.
    content += "- " + text + "\n";
    ++added;
  }
  return added;
}

// One store read per theme, in table order, with the label chosen by `lang`.
Json Themes::list(util::Lang lang) const {
  Json out = Json::array();
  for (const auto& t : theme_table()) {
    out.push_back({{"theme", t.id}, {"label", t.label_in(lang)}, {"content", content(t)}});
  }
  return out;
}

std::string Themes::content(const ThemeInfo& theme) const {
  auto r = store_.get(kThemes, theme.id);
  // A missing record, a missing field or a non-string field all read as empty, the same as a theme
  // never saved.
  if (!r || !r->data.contains("content") || !r->data["content"].is_string()) return "";
  return r->data["content"].get<std::string>();
}

void Themes::save(const ThemeInfo& theme, const std::string& content) {
  // Whitespace-only text deletes the record, so content() returns "" afterwards just as if it were
  // never saved.
  if (util::trim(content).empty()) {
    store_.remove(kThemes, theme.id);
  } else {
    store_.put(kThemes, theme.id, {{"content", content}});
  }
}

}  // namespace korvel::grow
