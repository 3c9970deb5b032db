// Finalising a newly written memo: a title and tags picked from its text by
// fixed rules (the stand-in's agent is scripted), written into its front matter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::memos {

struct Finalised {
  std::string title;
  std::vector<std::string> tags;
  std::string text;  // the memo's new text
};

// The title: the front-matter title when it has one; else the first heading,
// else the first non-blank line (marks removed, cut to 60 characters); else
// `fallback`. The tags: the memo's own (front matter, hashtags); when it has
// none, up to three words that recur in it (English words of four letters or
// more outside a list of common words, runs of katakana or kanji).
//
// `suggested` (a model's reading of the memo) takes the place of the title
// and tags derived by rule; the memo's own front-matter title and tags still
// come first.
struct Suggested {
  std::string title;              // empty: none
  std::vector<std::string> tags;  // empty: none
};
Finalised finalise(std::string_view text, const std::string& fallback_title,
                   const std::optional<Suggested>& suggested = std::nullopt);

// What a model is asked to finalise a memo, and its answer read: nothing
// when the answer holds neither a title nor tags.
std::string finalise_instruction();
std::string finalise_question(std::string_view text);
std::optional<Suggested> read_suggestion(std::string_view answer);

}  // namespace korvel::memos
