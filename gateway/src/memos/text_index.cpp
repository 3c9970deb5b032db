/*
 * Keeps one FTS5 row per memo file in a private in-memory SQLite database and answers substring
 * searches over titles and bodies. put() deletes any earlier row for the filename before
 * inserting, so a file never has two rows, and remove() and clear() delete rows. search() chooses
 * between two queries: a LIKE scan for queries under three code points, which the trigram
 * tokenizer cannot index, and otherwise a ranked MATCH on the whole query as one quoted phrase.
 */
#include "memos/text_index.h"

#include <sqlite3.h>

#include <stdexcept>

#include "memos/sqlite_statement.h"
#include "memos/utf8.h"

namespace korvel::memos {

namespace {

// Counts code points, with each malformed byte counting as one; for example "日本" is 6 bytes but 2
// code points.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) next_code_point(s, pos);
  return n;
}

// A LIKE pattern that matches `s` literally anywhere.
std::string like_pattern(const std::string& s) {
  // Example: `50%_x` becomes `%50\%\_x%`, so under ESCAPE '\' the wildcards in the query match
  // only themselves.
  std::string out = "%";
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

}  // namespace

TextIndex::TextIndex() {
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db_);
    throw std::runtime_error("memo index: cannot open an in-memory database");
  }
  char* err = nullptr;
  if (sqlite3_exec(db_,
                   "CREATE VIRTUAL TABLE memo_text USING fts5("
                   "filename UNINDEXED, title, body, tokenize='trigram')",
                   nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    sqlite3_close(db_);
    throw std::runtime_error("memo index: " + msg);
  }
}

TextIndex::~TextIndex() { sqlite3_close(db_); }

void TextIndex::put(const std::string& filename, const std::string& title,
                    const std::string& body) {
  remove(filename);
  Statement st(db_, "INSERT INTO memo_text(filename, title, body) VALUES (?, ?, ?)");
  st.bind(1, filename);
  st.bind(2, title);
  st.bind(3, body);
  st.step();
}

void TextIndex::remove(const std::string& filename) {
  Statement st(db_, "DELETE FROM memo_text WHERE filename = ?");
  st.bind(1, filename);
  st.step();
}

void TextIndex::clear() {
  Statement st(db_, "DELETE FROM memo_text");
  st.step();
}

std::vector<std::string> TextIndex::search(const std::string& query, std::size_t limit) const {
  std::vector<std::string> out;
  if (query.empty() || limit == 0) return out;
  const auto max = static_cast<std::int64_t>(limit);
  // LIKE without ORDER BY returns matches in table order, not by relevance; ?1 is bound once and
  // serves both columns.
  if (code_points(query) < 3) {
    Statement st(db_,
                 "SELECT filename FROM memo_text WHERE title LIKE ?1 ESCAPE '\\' "
                 "OR body LIKE ?1 ESCAPE '\\' LIMIT ?2");
    st.bind(1, like_pattern(query));
    st.bind(2, max);
    while (st.step()) out.push_back(st.text(0));
    return out;
  }
  // One quoted phrase: the query's own quotes doubled, so its text never
  // reads as query syntax.
  std::string phrase = "\"";
  for (char c : query) {
    phrase.push_back(c);
    if (c == '"') phrase.push_back('"');
  }
  phrase.push_back('"');
  // Example: the query `say "hi"` is bound as `"say ""hi"""`; ORDER BY rank puts the best FTS5
  // match first.
  Statement st(db_, "SELECT filename FROM memo_text WHERE memo_text MATCH ? ORDER BY rank LIMIT ?");
  st.bind(1, phrase);
  st.bind(2, max);
  while (st.step()) out.push_back(st.text(0));
  return out;
}

}  // namespace korvel::memos
