// "Related" memos without a language model: texts are compared by their
// character trigrams (lower-cased, white space collapsed), which works for
// Japanese as well as for English. A lexical stand-in for a search by
// meaning: it finds memos that share words and word pieces, not synonyms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvel::memos {

// What answers say the comparison was.
inline constexpr const char* kSimilarityMethod = "lexical-ngram";

struct Profile {
  std::u32string text;                           // normalised text
  std::unordered_map<std::uint64_t, int> grams;  // trigram -> count
  double norm = 0;                               // Euclidean length of `grams`
};

// A memo's profile is made with `pad_edges` (so the first and last letters of
// the text count like those of any word); a query's without, so that a piece
// of a word (Japanese has no blanks between words) matches wherever it stands.
Profile make_profile(std::string_view text, bool pad_edges = true);

// How well `doc` answers `query`, 0..1: the share of the query's distinct
// trigrams that the memo holds, nudged by the cosine of the two profiles so
// that closer texts rank first. A query under three characters counts only
// when the memo contains it.
double relatedness(const Profile& query, const Profile& doc);

// Scores at or above this are listed as related.
inline constexpr double kRelatedThreshold = 0.5;

}  // namespace korvel::memos
