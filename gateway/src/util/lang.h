// The interface's language for texts the gateway supplies for display:
// Japanese or English (the default).
#pragma once

#include <string_view>

namespace korvel::util {

enum class Lang { en, ja };

// From a language tag such as "ja", "ja-JP" or "en-GB"; English otherwise.
Lang lang_of_tag(std::string_view tag);

// From an Accept-Language header: the one of Japanese and English the
// caller prefers (q-values honoured, the earlier on a tie); English when it
// names neither.
Lang lang_of_header(std::string_view accept_language);

// The text for a language.
inline const char* in(Lang lang, const char* en, const char* ja) {
  return lang == Lang::ja ? ja : en;
}

}  // namespace korvel::util
