// Generic record storage: named collections of JSON records with server
// times and an order, kept in one SQLite database (WAL mode). Every endpoint
// keeps its data here instead of a table of its own.
#pragma once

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

class Store {
 public:
  // Opens or creates the database; nothing (with `error` set) on failure.
  static std::unique_ptr<Store> open(const std::string& file, std::string& error);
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

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// The current time as ISO 8601 UTC with milliseconds ("2026-01-31T09:15:02.123Z").
std::string now_iso();

}  // namespace korvel::store
