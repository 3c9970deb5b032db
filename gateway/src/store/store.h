// Generic record storage: named collections of JSON records with server
// times and an order, kept in one SQLite database (WAL mode). Every endpoint
// keeps its data here instead of a table of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace korvel::store {

using Json = nlohmann::json;

struct Record {
  std::string id;
  Json data;
  std::string created_at;  // ISO 8601, UTC
  std::string updated_at;
};

// Raised for failures of the database itself (disk full, corruption); the
// request layer turns them into 500 answers.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Order { position, newest_first };

class StatementCache;

// A record whose indexed text holds the searched text: a message of
// conversation `thread_id` (collection "messages/<thread_id>", text
// "content") or a conversation itself (collection "threads", text "title").
struct TextHit {
  std::string thread_id;
  bool title = false;  // the conversation's title, not one of its messages
  Json data;           // the message or the conversation record
  Json thread;         // the conversation record
  std::string thread_updated_at;
};

class Store {
 public:
  // Opens or creates the database; nothing (with `error` set) on failure,
  // also when the database can only be read. Commits never wait for the
  // disk: the write-ahead log is copied into the database (and synced) by a
  // thread of the store's own once it has grown, never by the writer.
  static std::unique_ptr<Store> open(const std::string& file, std::string& error);
  // A second, read-only connection to a database opened with open(), for
  // work on another thread (SQLite connections are not shared between threads).
  static std::unique_ptr<Store> open_reader(const std::string& file, std::string& error);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Position order is insertion order unless reordered; newest_first sorts by
  // update time.
  std::vector<Record> list(const std::string& collection, Order order = Order::position) const;
  std::optional<Record> get(const std::string& collection, const std::string& id) const;
  // Inserts or replaces; a replaced record keeps its creation time and position.
  Record put(const std::string& collection, const std::string& id, const Json& data);
  bool remove(const std::string& collection, const std::string& id);
  void clear(const std::string& collection);
  void clear_all();
  // Gives the listed ids positions 0..n-1 in that order; the others follow in
  // their previous order. Unknown ids are ignored.
  void reorder(const std::string& collection, const std::vector<std::string>& ids);
  std::size_t count(const std::string& collection) const;

  // Changes whenever a record of `collection` may have changed: after a
  // write through this connection to it (or to every collection), and after
  // any write through another connection (a restore). Cheap: lets a reader
  // keep what it derived from a collection until it changes.
  struct Revision {
    std::int64_t others = 0;  // the database's data_version
    std::uint64_t own = 0;
    bool operator==(const Revision&) const = default;
  };
  Revision revision(const std::string& collection) const;

  // Runs `work` as one transaction: everything it writes is kept, or nothing
  // when it throws (the exception then goes on). Nests.
  void transaction(const std::function<void()>& work);

  // Messages and conversation titles that contain `query` (case-insensitive
  // for ASCII and most scripts), the newest record first. Served by a trigram
  // text index that yields matches newest first and stops at the limit, so
  // the cost does not grow with the number of records (queries under three
  // characters are matched with LIKE and may read the whole index).
  std::vector<TextHit> find_text(const std::string& query, std::size_t limit) const;

 private:
  class Checkpointer;
  explicit Store(sqlite3* db);
  void changed(const std::string& collection) { ++revisions_[collection]; }

  sqlite3* db_;
  std::unique_ptr<StatementCache> statements_;  // before db_ closes
  std::unique_ptr<Checkpointer> checkpointer_;  // writable stores only
  int depth_ = 0;  // open transaction() levels
  std::map<std::string, std::uint64_t> revisions_;
  std::uint64_t all_cleared_ = 0;
};

// The current time as ISO 8601 UTC with milliseconds ("2026-01-31T09:15:02.123Z").
std::string now_iso();

}  // namespace korvel::store
