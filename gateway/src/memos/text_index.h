// Full-text index of memo titles and bodies: an SQLite FTS5 table with the
// trigram tokenizer in a private in-memory database, filled from the memo
// folder (which stays the truth) when the gateway starts and kept up to date
// on every change. Used from one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace korvel::memos {

class TextIndex {
 public:
  // Throws std::runtime_error when SQLite cannot make the table.
  TextIndex();
  ~TextIndex();
  TextIndex(const TextIndex&) = delete;
  TextIndex& operator=(const TextIndex&) = delete;

  void put(const std::string& filename, const std::string& title, const std::string& body);
  void remove(const std::string& filename);
  void clear();

  // Names of the memos whose title or body contains `query` (case-insensitive
  // for ASCII), best match first. The query is matched as one literal phrase;
  // under three characters it is matched with LIKE.
  std::vector<std::string> search(const std::string& query, std::size_t limit) const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace korvel::memos
