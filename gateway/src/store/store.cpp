#include "store/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace korvel::store {

// The statements of one connection, prepared once and kept by their SQL text
// for the connection's life: preparing costs more than most queries here
// (a chat turn's start runs about ten). A statement in use (the same query
// run inside a loop over its own rows) is lent once only; a second user
// prepares one of its own.
class StatementCache {
 public:
  struct Kept {
    sqlite3_stmt* stmt = nullptr;
    bool lent = false;
  };

  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache() {
    for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.stmt);
  }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The kept statement for `sql`, prepared on first use; nullptr while it is lent.
  Kept* lend(const char* sql) {
    auto [it, added] = kept_.try_emplace(sql);
    if (added && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &it->second.stmt,
                                    nullptr) != SQLITE_OK) {
      const std::string why = sqlite3_errmsg(db_);
      sqlite3_finalize(it->second.stmt);
      kept_.erase(it);
      throw StoreError(why);
    }
    if (it->second.lent) return nullptr;
    it->second.lent = true;
    return &it->second;  // nodes of an unordered_map stay where they are
  }

 private:
  sqlite3* db_;
  std::unordered_map<std::string, Kept> kept_;
};

namespace {

// One prepared statement for a scope: the connection's kept one, reset and
// given back on scope exit, or one prepared for the scope and finalized.
// Values are always bound, never spliced into the SQL text.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
  }
  Statement(sqlite3* db, StatementCache& cache, const char* sql) : db_(db) {
    kept_ = cache.lend(sql);
    if (kept_) {
      stmt_ = kept_->stmt;
    } else if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      fail();
    }
  }
  ~Statement() {
    if (!kept_) {
      sqlite3_finalize(stmt_);
      return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    kept_->lent = false;
  }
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
  StatementCache::Kept* kept_ = nullptr;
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

namespace {

// Schema changes, applied once each in order; PRAGMA user_version counts them.
// 1: indexes for appends and the newest-first order (so a write does not scan
//    its collection), and the text index of messages and conversation titles.
const char* const kMigrations[] = {
    "CREATE INDEX IF NOT EXISTS records_by_pos ON records (collection, pos);"
    "CREATE INDEX IF NOT EXISTS records_by_update ON records (collection, updated_at);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS record_text USING fts5(body, tokenize = 'trigram');"
    "CREATE TRIGGER IF NOT EXISTS record_text_insert AFTER INSERT ON records"
    " WHEN new.collection GLOB 'messages/*' OR new.collection = 'threads' BEGIN"
    "  INSERT INTO record_text (rowid, body) VALUES (new.rowid, json_extract(new.json,"
    "   CASE new.collection WHEN 'threads' THEN '$.title' ELSE '$.content' END));"
    " END;"
    "CREATE TRIGGER IF NOT EXISTS record_text_delete AFTER DELETE ON records"
    " WHEN old.collection GLOB 'messages/*' OR old.collection = 'threads' BEGIN"
    "  DELETE FROM record_text WHERE rowid = old.rowid;"
    " END;"
    "CREATE TRIGGER IF NOT EXISTS record_text_update AFTER UPDATE OF json ON records"
    " WHEN new.collection GLOB 'messages/*' OR new.collection = 'threads' BEGIN"
    "  DELETE FROM record_text WHERE rowid = old.rowid;"
    "  INSERT INTO record_text (rowid, body) VALUES (new.rowid, json_extract(new.json,"
    "   CASE new.collection WHEN 'threads' THEN '$.title' ELSE '$.content' END));"
    " END;"
    "INSERT INTO record_text (rowid, body)"
    " SELECT rowid, json_extract(json, CASE collection WHEN 'threads' THEN '$.title'"
    "  ELSE '$.content' END) FROM records"
    " WHERE collection GLOB 'messages/*' OR collection = 'threads';",
};

void migrate(sqlite3* db) {
  exec(db,
       "CREATE TABLE IF NOT EXISTS records ("
       " collection TEXT NOT NULL, id TEXT NOT NULL, json TEXT NOT NULL,"
       " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, pos INTEGER NOT NULL,"
       " PRIMARY KEY (collection, id))");
  sqlite3_int64 version = 0;
  {
    Statement st(db, "PRAGMA user_version");
    if (st.step()) version = st.integer(0);
  }
  const auto latest = static_cast<sqlite3_int64>(std::size(kMigrations));
  for (auto v = version; v < latest; ++v) {
    Transaction tx(db);
    exec(db, kMigrations[v]);
    exec(db, ("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
    tx.commit();
  }
}

std::size_t code_points(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Copies the write-ahead log back into the database on a thread of its own,
// through a connection of its own, when the writer's commits have let it
// grow past kCheckpointPages. A checkpoint syncs the log and the database
// to disk, which may take long on a busy disk; SQLite would otherwise run it
// inside the commit that crossed the limit, on the writer's thread (the one
// serving the network). A passive checkpoint never holds up the writer nor
// the readers; the log is rewound by the next commit after one completes.
class Store::Checkpointer {
 public:
  static constexpr int kCheckpointPages = 1000;  // SQLite's own default limit

  static std::unique_ptr<Checkpointer> start(const std::string& file, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      error = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    std::unique_ptr<Checkpointer> c(new Checkpointer(db));
    c->thread_ = std::thread([raw = c.get()] { raw->run(); });
    return c;
  }

  ~Checkpointer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    sqlite3_close(db_);
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Called by SQLite after each commit of the writer, with the log's size.
  static int on_commit(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) static_cast<Checkpointer*>(self)->request();
    return SQLITE_OK;
  }

 private:
  explicit Checkpointer(sqlite3* db) : db_(db) {}

  void request() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wanted_ = true;
    }
    wake_.notify_one();
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return wanted_ || stopping_; });
      if (stopping_) return;
      wanted_ = false;
      lock.unlock();
      // (Through the statement rather than sqlite3_wal_checkpoint_v2: that
      // does nothing on a connection that has not read the database yet.)
      const int rc = sqlite3_exec(db_, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
      // Busy: another checkpoint runs. A failure leaves the data safe in the
      // log; the next commit past the limit asks again.
      if (rc != SQLITE_OK && rc != SQLITE_BUSY && !reported_) {
        reported_ = true;
        std::cerr << "korvel-devgateway: cannot copy the database's log into it ("
                  << sqlite3_errmsg(db_)
                  << "); nothing is lost, the records stay in the log. Check the free space and the"
                     " permissions of the data folder."
                  << std::endl;
      }
      lock.lock();
    }
  }

  sqlite3* db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stopping_ = false;
  bool reported_ = false;  // checkpointer thread only
  std::thread thread_;
};

Store::Store(sqlite3* db) : db_(db), statements_(std::make_unique<StatementCache>(db)) {}

std::unique_ptr<Store> Store::open(const std::string& file, std::string& error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    error = "cannot open the database " + file + ": " +
            (db ? sqlite3_errmsg(db) : std::string("out of memory"));
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<Store> store(new Store(db));
  // SQLite falls back to reading when it may not write; every answer that
  // stores something would then fail.
  if (sqlite3_db_readonly(db, "main") == 1) {
    error =
        "the database " + file + " can only be read (check its permissions and its file system)";
    return nullptr;
  }
  try {
    sqlite3_busy_timeout(db, 5000);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    migrate(db);
  } catch (const StoreError& e) {
    error = "cannot open the database " + file + ": " + e.what();
    return nullptr;
  }
  store->checkpointer_ = Checkpointer::start(file, error);
  if (!store->checkpointer_) {
    error = "cannot open the database " + file + ": " + error;
    return nullptr;
  }
  // Replaces SQLite's own checkpoint after commits.
  sqlite3_wal_hook(db, &Checkpointer::on_commit, store->checkpointer_.get());
  return store;
}

std::unique_ptr<Store> Store::open_reader(const std::string& file, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = "cannot open the database " + file + ": " +
            (db ? sqlite3_errmsg(db) : std::string("out of memory"));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  return std::unique_ptr<Store>(new Store(db));
}

Store::~Store() {
  // The checkpointer's connection closes first: the last connection to close
  // copies what is left of the log into the database.
  if (checkpointer_) sqlite3_wal_hook(db_, nullptr, nullptr);
  checkpointer_.reset();
  statements_.reset();
  sqlite3_close(db_);
}

std::vector<Record> Store::list(const std::string& collection, Order order) const {
  const char* sql =
      order == Order::position
          ? "SELECT id, json, created_at, updated_at FROM records WHERE collection = ?1"
            " ORDER BY pos, rowid"
          : "SELECT id, json, created_at, updated_at FROM records WHERE collection = ?1"
            " ORDER BY updated_at DESC, pos DESC";
  Statement st(db_, *statements_, sql);
  st.bind(1, collection);
  std::vector<Record> out;
  while (st.step()) out.push_back(read_record(st));
  return out;
}

std::optional<Record> Store::get(const std::string& collection, const std::string& id) const {
  Statement st(db_, *statements_,
               "SELECT id, json, created_at, updated_at FROM records"
               " WHERE collection = ?1 AND id = ?2");
  st.bind(1, collection).bind(2, id);
  if (!st.step()) return std::nullopt;
  return read_record(st);
}

Record Store::put(const std::string& collection, const std::string& id, const Json& data) {
  const std::string now = now_iso();
  const std::string text = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  Statement st(db_, *statements_,
               "INSERT INTO records (collection, id, json, created_at, updated_at, pos)"
               " VALUES (?1, ?2, ?3, ?4, ?4,"
               "  (SELECT COALESCE(MAX(pos), -1) + 1 FROM records WHERE collection = ?1))"
               " ON CONFLICT (collection, id) DO UPDATE SET json = excluded.json,"
               "  updated_at = excluded.updated_at"
               " RETURNING created_at, updated_at");
  st.bind(1, collection).bind(2, id).bind(3, text).bind(4, now);
  Record r{id, data, now, now};
  changed(collection);
  if (st.step()) {
    r.created_at = st.text(0);
    r.updated_at = st.text(1);
  }
  st.run();
  return r;
}

bool Store::remove(const std::string& collection, const std::string& id) {
  Statement st(db_, *statements_, "DELETE FROM records WHERE collection = ?1 AND id = ?2");
  st.bind(1, collection).bind(2, id);
  changed(collection);
  st.run();
  return sqlite3_changes(db_) > 0;
}

void Store::clear(const std::string& collection) {
  Statement st(db_, *statements_, "DELETE FROM records WHERE collection = ?1");
  st.bind(1, collection);
  changed(collection);
  st.run();
}

void Store::clear_all() {
  ++all_cleared_;
  exec(db_, "DELETE FROM records");
}

void Store::reorder(const std::string& collection, const std::vector<std::string>& ids) {
  std::vector<std::string> current;
  {
    Statement st(db_, *statements_,
                 "SELECT id FROM records WHERE collection = ?1 ORDER BY pos, rowid");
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
  changed(collection);
  Statement st(db_, *statements_, "UPDATE records SET pos = ?3 WHERE collection = ?1 AND id = ?2");
  for (std::size_t i = 0; i < order.size(); ++i) {
    st.bind(1, collection).bind(2, order[i]).bind(3, static_cast<sqlite3_int64>(i));
    st.run();
    st.reset();
  }
  tx.commit();
}

Store::Revision Store::revision(const std::string& collection) const {
  Statement st(db_, *statements_, "PRAGMA data_version");
  Revision r;
  if (st.step()) r.others = st.integer(0);
  auto it = revisions_.find(collection);
  r.own = all_cleared_ + (it == revisions_.end() ? 0 : it->second);
  return r;
}

void Store::transaction(const std::function<void()>& work) {
  if (depth_ > 0) {
    // Inside a transaction already: a savepoint undoes only this part.
    exec(db_, "SAVEPOINT part");
    ++depth_;
    try {
      work();
    } catch (...) {
      --depth_;
      sqlite3_exec(db_, "ROLLBACK TO part; RELEASE part", nullptr, nullptr, nullptr);
      throw;
    }
    --depth_;
    exec(db_, "RELEASE part");
    return;
  }
  Transaction tx(db_);
  depth_ = 1;
  try {
    work();
  } catch (...) {
    depth_ = 0;
    throw;
  }
  depth_ = 0;
  tx.commit();
}

std::vector<TextHit> Store::find_text(const std::string& query, std::size_t limit) const {
  std::vector<TextHit> out;
  if (query.empty() || limit == 0) return out;
  // A trigram index answers MATCH for three characters and more; shorter
  // texts are looked for with LIKE, which reads the whole index.
  const bool short_query = code_points(query) < 3;
  std::string pattern;
  if (short_query) {
    pattern = "%";
    for (char c : query) {
      if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
      pattern.push_back(c);
    }
    pattern += "%";
  } else {
    pattern = "\"";
    for (char c : query) {
      if (c == '"') pattern.push_back('"');
      pattern.push_back(c);
    }
    pattern += "\"";
  }
  // The index hands out the newest matches first and stops at the limit, so
  // a common word costs no more than a rare one.
  const std::string sql =
      std::string(
          "SELECT r.collection, r.id, r.json, t.id, t.json, t.updated_at FROM"
          " (SELECT rowid AS hit FROM record_text WHERE ") +
      (short_query ? "body LIKE ?1 ESCAPE '\\'" : "record_text MATCH ?1") +
      " ORDER BY rowid DESC LIMIT ?2) f"
      " JOIN records r ON r.rowid = f.hit"
      " JOIN records t ON t.collection = 'threads' AND t.id ="
      "  CASE r.collection WHEN 'threads' THEN r.id ELSE substr(r.collection, 10) END"
      " ORDER BY f.hit DESC";
  Statement st(db_, *statements_, sql.c_str());
  st.bind(1, pattern).bind(2, static_cast<sqlite3_int64>(limit));
  while (st.step()) {
    TextHit hit;
    hit.title = st.text(0) == "threads";
    hit.data = Json::parse(st.text(2), nullptr, false);
    if (hit.data.is_discarded()) hit.data = Json::object();
    hit.data["id"] = st.text(1);
    hit.thread_id = st.text(3);
    hit.thread = Json::parse(st.text(4), nullptr, false);
    if (hit.thread.is_discarded()) hit.thread = Json::object();
    hit.thread_updated_at = st.text(5);
    out.push_back(std::move(hit));
  }
  return out;
}

std::size_t Store::count(const std::string& collection) const {
  Statement st(db_, *statements_, "SELECT COUNT(*) FROM records WHERE collection = ?1");
  st.bind(1, collection);
  st.step();
  return static_cast<std::size_t>(st.integer(0));
}

}  // namespace korvel::store
