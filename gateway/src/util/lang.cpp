/*
 * Turns language tags and Accept-Language headers into one of the two interface languages. Each
 * tag is reduced to its lower-cased primary subtag before it is compared, and anything other than
 * Japanese counts as English.
 */
#include "util/lang.h"

#include <cstdlib>
#include <string>

#include "util/text.h"

namespace korvel::util {

namespace {

// "ja" / "en" for a tag's primary part, or nothing.
std::string_view primary(std::string_view tag) {
  const std::string lower = ascii_lower(trim(tag));
  // When there is no separator, find_first_of gives npos and substr(0, npos) keeps the whole tag,
  // so "JA_jp" becomes "ja" and "ja" stays "ja".
  const std::string head = lower.substr(0, lower.find_first_of("-_"));
  if (head == "ja") return "ja";
  if (head == "en") return "en";
  return {};
}

}  // namespace

Lang lang_of_tag(std::string_view tag) { return primary(tag) == "ja" ? Lang::ja : Lang::en; }

Lang lang_of_header(std::string_view header) {
  double best_q = 0;
  Lang best = Lang::en;
  std::size_t start = 0;
  // The <= test lets the loop visit the spot just past a trailing comma, and an empty header is
  // visited once; either gives an empty item, which primary rejects.
  while (start <= header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = header.substr(start, end - start);
    start = end + 1;
    double q = 1;
    if (auto semi = item.find(';'); semi != std::string_view::npos) {
      std::string param = ascii_lower(trim(item.substr(semi + 1)));
      item = item.substr(0, semi);
      if (param.rfind("q=", 0) == 0) q = std::strtod(param.c_str() + 2, nullptr);
    }
    const std::string_view which = primary(item);
    // Only a strictly greater q replaces the choice, so the earlier item wins a tie, and q=0 never
    // wins because strtod also gives 0 for unparsable text. Example: "ja;q=0.4, en;q=0.9" picks ja
    // at 0.4, then en at 0.9.
    if (which.empty() || q <= best_q) continue;
    best_q = q;
    best = which == "ja" ? Lang::ja : Lang::en;
  }
  return best;
}

}  // namespace korvel::util
