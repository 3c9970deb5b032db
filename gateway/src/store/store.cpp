#include "store/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace korvel::store {

namespace {

// One prepared statement, finalized on scope exit. Values are always bound,
// never spliced into the SQL text.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const std::string& text) {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
      fail();
    return *this;
  }
  Statement& bind(int index, sqlite3_int64 value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
    return *this;
  }
  // True while a row is available.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
    return false;
  }
  void run() {
    while (step()) {
    }
  }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string text(int col) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  sqlite3_int64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }

 private:
  [[noreturn]] void fail() const { throw StoreError(sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string text = msg ? msg : "sqlite error";
    sqlite3_free(msg);
    throw StoreError(text);
  }
}

class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    exec(db_, "COMMIT");
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

Record read_record(const Statement& st) {
  Record r;
  r.id = st.text(0);
  r.data = Json::parse(st.text(1), nullptr, false);
  if (r.data.is_discarded()) r.data = Json::object();
  r.created_at = st.text(2);
  r.updated_at = st.text(3);
  return r;
}

}  // namespace

std::string now_iso() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

std::unique_ptr<Store> Store::open(const std::string& file, std::string& error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "cannot open database";
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<Store> store(new Store(db));
  try {
    sqlite3_busy_timeout(db, 5000);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db,
         "CREATE TABLE IF NOT EXISTS records ("
         " collection TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL,"
         " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, pos INTEGER NOT NULL,"
         " PRIMARY KEY (collection, id))");
  } catch (const StoreError& e) {
    error = e.what();
    return nullptr;
  }
  return store;
}

Store::~Store() { sqlite3_close(db_); }

std::vector<Record> Store::list(const std::string& collection, Order order) const {
  const char* sql =
      order == Order::position
          ? "SELECT id, json, created_at, updated_at FROM records WHERE collection = ?1"
            " ORDER BY pos, rowid"
          : "SELECT id, json, created_at, updated_at FROM records WHERE collection = ?1"
            " ORDER BY updated_at DESC, pos DESC";
  Statement st(db_, sql);
  st.bind(1, collection);
  std::vector<Record> out;
  while (st.step()) out.push_back(read_record(st));
  return out;
}

std::optional<Record> Store::get(const std::string& collection, const std::string& id) const {
  Statement st(db_,
               "SELECT id, json, created_at, updated_at FROM records"
               " WHERE collection = ?1 AND id = ?2");
  st.bind(1, collection).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read_record(st);
}

Record Store::put(const std::string& collection, const std::string& id, const Json& data) {
  const std::string now = now_iso();
  const std::string text = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  Statement st(db_,
               "INSERT INTO records (collection, id, json, created_at, updated_at, pos)"
               " VALUES (?1, ?2, ?3, ?4, ?4,"
               "  (SELECT COALESCE(MAX(pos), -1) + 1 FROM records WHERE collection = ?1))"
               " ON CONFLICT (collection, id) DO UPDATE SET json = excluded.json,"
               "  updated_at = excluded.updated_at"
               " RETURNING created_at, updated_at");
  st.bind(1, collection).bind(2, id).bind(3, text).bind(4, now);
  Record r{id, data, now, now};
  if (st.step()) {
    r.created_at = st.text(0);
    r.updated_at = st.text(1);
  }
  st.run();
  return r;
}

bool Store::remove(const std::string& collection, const std::string& id) {
  Statement st(db_, "DELETE FROM records WHERE collection = ?1 AND id = ?2");
  st.bind(1, collection).bind(2, id);
  st.run();
  return sqlite3_changes(db_) > 0;
}

void Store::clear(const std::string& collection) {
  Statement st(db_, "DELETE FROM records WHERE collection = ?1");
  st.bind(1, collection);
  st.run();
}

void Store::clear_all() { exec(db_, "DELETE FROM records"); }

void Store::reorder(const std::string& collection, const std::vector<std::string>& ids) {
  std::vector<std::string> current;
  {
    Statement st(db_, "SELECT id FROM records WHERE collection = ?1 ORDER BY pos, rowid");
    st.bind(1, collection);
    while (st.step()) current.push_back(st.text(0));
  }
  std::vector<std::string> order;
  for (const auto& id : ids) {
    if (std::find(current.begin(), current.end(), id) != current.end() &&
        std::find(order.begin(), order.end(), id) == order.end())
      order.push_back(id);
  }
  for (const auto& id : current) {
    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
  }
  Transaction tx(db_);
  Statement st(db_, "UPDATE records SET pos = ?3 WHERE collection = ?1 AND id = ?2");
  for (std::size_t i = 0; i < order.size(); ++i) {
    st.bind(1, collection).bind(2, order[i]).bind(3, static_cast<sqlite3_int64>(i));
    st.run();
    st.reset();
  }
  tx.commit();
}

std::size_t Store::count(const std::string& collection) const {
  Statement st(db_, "SELECT COUNT(*) FROM records WHERE collection = ?1");
  st.bind(1, collection);
  st.step();
  return static_cast<std::size_t>(st.integer(0));
}

}  // namespace korvel::store
