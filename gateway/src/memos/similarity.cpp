/*
 * Scores how closely a query matches a text by shared character trigrams. `make_profile` folds
 * case and full-width forms, collapses white space, and counts three-code-point windows with their
 * vector norm. `relatedness` weights the share of the query's distinct trigrams found in the
 * document at 0.9 and their cosine at 0.1. Queries under three code points fall back to a
 * substring test.
 */
#include "memos/similarity.h"

#include <cmath>

#include "memos/utf8.h"

namespace korvel::memos {

namespace {

std::uint64_t gram_key(char32_t a, char32_t b, char32_t c) {
  // Puts 21 bits per code point side by side, enough for any Unicode value, so distinct triples
  // get distinct keys.
  return (static_cast<std::uint64_t>(a) << 42) | (static_cast<std::uint64_t>(b) << 21) |
         static_cast<std::uint64_t>(c);
}

char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  if (c >= 0xFF21 && c <= 0xFF3A) return c - 0xFF21 + 'a';  // full-width Latin capitals
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 'a';  // full-width Latin small
  if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10 + '0';  // full-width digits
  return c;
}

}  // namespace

Profile make_profile(std::string_view text, bool pad_edges) {
  Profile p;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = fold(next_code_point(text, pos));
    if (is_space(c)) c = ' ';
    if (c == ' ' && (p.text.empty() || p.text.back() == ' ')) continue;
    p.text.push_back(c);
  }
  if (!p.text.empty() && p.text.back() == ' ') p.text.pop_back();
  // Padding lets the first and last characters open and close grams. Example: "ab" padded gives "
  // ab" and "ab ".
  const std::u32string padded = pad_edges ? U" " + p.text + U" " : p.text;
  for (std::size_t i = 0; i + 2 < padded.size(); ++i) {
    ++p.grams[gram_key(padded[i], padded[i + 1], padded[i + 2])];
  }
  double sum = 0;
  for (const auto& [k, n] : p.grams) sum += static_cast<double>(n) * n;
  p.norm = std::sqrt(sum);
  return p;
}

double relatedness(const Profile& query, const Profile& doc) {
  const std::u32string& q = query.text;
  if (q.empty()) return 0;
  // Too short to form a trigram without padding, so this is a plain substring match giving 1 or 0.
  if (q.size() < 3) return doc.text.find(q) != std::u32string::npos ? 1.0 : 0.0;
  if (query.grams.empty() || doc.grams.empty()) return 0;
  std::size_t shared = 0;
  double dot = 0;
  for (const auto& [k, n] : query.grams) {
    auto it = doc.grams.find(k);
    if (it == doc.grams.end()) continue;
    ++shared;
    dot += static_cast<double>(n) * it->second;
  }
  const double coverage = static_cast<double>(shared) / static_cast<double>(query.grams.size());
  const double cosine = dot / (query.norm * doc.norm);
  // Example: 3 of 4 query grams found gives 0.9·0.75 = 0.675, plus 0.1·cosine.
  return 0.9 * coverage + 0.1 * cosine;
}

}  // namespace korvel::memos
