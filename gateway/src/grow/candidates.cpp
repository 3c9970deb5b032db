/*
 * Turns imported documents into candidate facts in three stages. make_chunks splits each document
 * into runs of up to kChunkLines non-blank, trimmed lines, and sentences splits a line at sentence
 * ends. extract filters each sentence by length, drops questions, asks read_statement for a theme
 * and a first-person flag, and drops repeats by fact_key against a set the caller holds. Because
 * that `seen` set is shared by all chunks of one analysis, a fact repeated later in the material
 * is offered only once.
 */
#include "grow/candidates.h"

#include <array>

#include "grow/themes.h"
#include "util/text.h"

namespace korvel::grow {

namespace {

// Both bounds are in bytes of the space-collapsed sentence, not characters, so a Japanese sentence
// of four three-byte characters (12 bytes) just passes.
constexpr std::size_t kMinStatementBytes = 12;
constexpr std::size_t kMaxStatementBytes = 400;

// `words` are compared with the output of words_of, so an entry can only match if it is lower-case
// and built of a-z, 0-9 and apostrophes.
struct Keywords {
  const char* theme;
  std::vector<std::string_view> words;  // ASCII words, matched whole
  std::vector<std::string_view> texts;  // other scripts, matched anywhere
};

// Built once, on the first call. Entry order matters because read_statement keeps the earlier
// theme when two themes tie on hits.
const std::vector<Keywords>& keyword_table() {
  static const std::vector<Keywords> table = {
      {"work",
       {"work",     "working",   "job",       "project",    "projects", "team",     "company",
        "engineer", "developer", "manager",   "meeting",    "meetings", "client",   "clients",
        "office",   "career",    "colleague", "colleagues", "startup",  "business", "product"},
       {"仕事", "会社", "職場", "プロジェクト", "開発", "会議", "エンジニア", "業務", "チーム"}},
      {"preferences",
       {"prefer", "prefers", "like", "likes", "love", "loves", "favorite", "favourite", "hate",
        "dislike", "dislikes", "rather", "enjoy", "enjoys"},
       {"好き", "嫌い", "好み", "苦手", "したい", "ほしい", "欲しい"}},
      {"rhythm",
       {"morning", "mornings", "evening", "evenings", "night", "nights", "wake", "sleep", "daily",
        "weekday", "weekdays", "weekend", "weekends", "routine", "lunch", "breakfast", "commute",
        "schedule", "usually"},
       {"朝", "夜", "起き", "寝", "毎日", "習慣", "週末", "平日", "昼"}},
      {"principles",
       {"believe", "value", "values", "always", "never", "important", "principle", "principles",
        "honest", "honesty", "matters", "priority", "priorities"},
       {"大切", "大事", "信条", "心がけ", "必ず", "決して", "重視", "価値観"}},
      {"interests",
       {"interested", "interest", "interests", "hobby", "hobbies", "reading", "learning",
        "studying", "music", "travel", "traveling", "travelling", "game", "games", "books",
        "cooking", "hiking", "photography", "running"},
       {"趣味", "興味", "読書", "勉強", "旅行", "音楽", "映画", "料理", "学んで"}},
  };
  return table;
}

// Matched as whole words; "i'm" and the like can match because words_of keeps apostrophes inside a
// word.
const std::array<std::string_view, 8> kFirstPersonWords = {"i",    "i'm", "i've", "i'd",
                                                           "i'll", "my",  "me",   "myself"};
const std::array<std::string_view, 5> kFirstPersonTexts = {"私", "僕", "自分", "わたし", "俺"};

// Only lower-case ASCII letters count, so callers lower-case the text first; each byte of a
// multi-byte UTF-8 character acts as a separator.
bool is_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\''; }

// The ASCII words of a lower-cased text.
std::vector<std::string_view> words_of(std::string_view lower) {
  // The views point into `lower`, so they are valid only while that string lives; e.g. "don't
  // stop, ok" gives don't, stop and ok.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && !is_word_char(lower[i])) ++i;
    std::size_t b = i;
    while (i < lower.size() && is_word_char(lower[i])) ++i;
    if (i > b) out.push_back(lower.substr(b, i - b));
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// A chunk never mixes documents; what is left of a document becomes its own shorter chunk. With
// kChunkLines at 200, a document of 450 non-blank lines gives chunks of 200, 200 and 50 lines.
std::vector<Chunk> make_chunks(const std::vector<Document>& documents) {
  std::vector<Chunk> chunks;
  for (const auto& doc : documents) {
    Chunk current{doc.name, {}};
    std::size_t start = 0;
    const std::string& t = doc.text;
    while (start < t.size()) {
      std::size_t end = t.find('\n', start);
      if (end == std::string::npos) end = t.size();
      // Blank lines are dropped before counting, so they never use up a chunk's line budget.
      std::string line = util::trim(std::string_view(t).substr(start, end - start));
      start = end + 1;
      if (line.empty()) continue;
      current.lines.push_back(std::move(line));
      if (current.lines.size() == kChunkLines) {
        chunks.push_back(std::move(current));
        current = Chunk{doc.name, {}};
      }
    }
    if (!current.lines.empty()) chunks.push_back(std::move(current));
  }
  return chunks;
}

// An ASCII mark splits only when a space follows it, so "3.5" or a mark at the end of the line
// does not split. The space stays with the next piece, and trim removes it.
std::vector<std::string> sentences(std::string_view line) {
  std::vector<std::string> out;
  std::size_t b = 0;
  auto flush = [&](std::size_t e) {
    auto s = util::trim(line.substr(b, e - b));
    if (!s.empty()) out.push_back(std::move(s));
    b = e;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if ((c == '.' || c == '!' || c == '?') && i + 1 < line.size() && line[i + 1] == ' ') {
      flush(i + 1);
    } else if (line.substr(i, 3) == "。" || line.substr(i, 3) == "！" ||
               line.substr(i, 3) == "？") {
      // Each full-width mark is three bytes here; the piece ends after it, and i skips the two
      // trailing bytes so the loop resumes on the next character.
      flush(i + 3);
      i += 2;
    }
  }
  // Flushes the rest of the line; a remainder that is all spaces is dropped by the emptiness
  // check.
  flush(line.size());
  return out;
}

Reading read_statement(std::string_view statement) {
  // Only ASCII is lower-cased, so the non-ASCII texts are searched in the original bytes.
  const std::string lower = util::ascii_lower(statement);
  const auto words = words_of(lower);
  Reading r;
  for (auto w : words) {
    for (auto fp : kFirstPersonWords) r.first_person = r.first_person || w == fp;
  }
  for (auto t : kFirstPersonTexts) {
    r.first_person = r.first_person || lower.find(t) != std::string::npos;
  }
  std::size_t best = 0;
  for (const auto& k : keyword_table()) {
    std::size_t hits = 0;
    for (auto w : words) {
      for (auto kw : k.words) hits += w == kw;
    }
    // Each text counts at most once however often it occurs, while every repeat of an ASCII
    // keyword counts again.
    for (auto t : k.texts) hits += lower.find(t) != std::string::npos;
    if (hits > best) {
      best = hits;
      r.theme = k.theme;
    }
  }
  return r;
}

std::vector<Candidate> extract(const Chunk& chunk, std::set<std::string>& seen) {
  std::vector<Candidate> out;
  for (const auto& line : chunk.lines) {
    for (auto& s : sentences(line)) {
      std::string text = util::collapse_space(s);
      // The length check runs on the collapsed text, so runs of whitespace do not push a sentence
      // over the limit.
      if (text.size() < kMinStatementBytes || text.size() > kMaxStatementBytes) continue;
      // Questions are not facts.
      if (ends_with(text, "?") || ends_with(text, "？")) continue;
      auto reading = read_statement(text);
      if (reading.theme.empty()) continue;
      // The duplicate check comes last, so only sentences that passed every other filter are
      // recorded in `seen`.
      if (!seen.insert(fact_key(text)).second) continue;
      // The id stays empty for the caller to fill in; the first-person flag becomes
      // default_selected.
      out.push_back({"", reading.theme, std::move(text), chunk.source, reading.first_person});
    }
  }
  return out;
}

}  // namespace korvel::grow
