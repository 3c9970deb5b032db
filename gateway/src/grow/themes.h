// The themes the agent keeps about its user (work, preferences, daily rhythm,
// principles, interests): Markdown notes kept in the store, one record each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/lang.h"

namespace korvel::store {
class Store;
}

namespace korvel::grow {

using Json = nlohmann::json;

struct ThemeInfo {
  const char* id;
  const char* label;
  std::vector<const char*> questions;  // what the agent asks to learn about it
  const char* label_ja;
  std::vector<const char*> questions_ja;

  const char* label_in(util::Lang lang) const { return util::in(lang, label, label_ja); }
  const std::vector<const char*>& questions_in(util::Lang lang) const {
    return lang == util::Lang::ja ? questions_ja : questions;
  }
};

// The five themes in display order.
const std::vector<ThemeInfo>& theme_table();
const ThemeInfo* find_theme(std::string_view id);

// Longest content a theme holds.
inline constexpr std::size_t kMaxThemeBytes = 512u * 1024;

// The text a fact is compared by: list marker removed, white space collapsed,
// ASCII lower case.
std::string fact_key(std::string_view line);

// Appends each line as a "- " list item unless the content (or an earlier
// line) already holds the same fact. Returns how many were added.
std::size_t append_unique(std::string& content, const std::vector<std::string>& lines);

class Themes {
 public:
  explicit Themes(store::Store& store) : store_(store) {}
  // {theme, label, content} of every theme in display order.
  Json list(util::Lang lang = util::Lang::en) const;
  std::string content(const ThemeInfo& theme) const;
  // Keeps the content; an empty (blank) text removes what the theme holds.
  void save(const ThemeInfo& theme, const std::string& content);

 private:
  store::Store& store_;
};

}  // namespace korvel::grow
