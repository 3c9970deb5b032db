/*
 * Keeps one embedding vector per memo in SQLite and answers meaning searches by comparing a query
 * vector with the stored ones. `changed` records each memo's embedded text in `texts_` and calls
 * `pump`, which sends up to 16 memos whose stored model or hash no longer matches, one request at
 * a time. Each successful reply is written in one transaction, and then `pump` runs again until
 * nothing is stale. `search` first triggers the same catch-up, then embeds the query and scores
 * only rows of the current model whose memo is still in `texts_`. The shared `alive_` flag lets
 * replies that arrive after destruction return without touching the index.
 */
#include "memos/meaning.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>

#include "memos/front_matter.h"
#include "memos/sqlite_statement.h"
#include "util/text.h"

namespace korvel::memos {

namespace {

constexpr std::size_t kMaxText = 8 * 1024;  // bytes of a memo sent to the model
constexpr std::size_t kBatch = 16;          // memos per request

// Returns the 64-bit hash as 16 lower-case hex digits. It is compared with the stored hash to tell
// whether a memo's embedded text changed since its vector was made.
std::string hash_of(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// What is embedded of a memo: its name, title and the start of its body.
std::string embedded_text(const std::string& name, const std::string& text) {
  // Drops the last three bytes of the name, the ".md" suffix, then joins name, title and body with
  // newlines. The cut at kMaxText is moved back by utf8_floor so it never splits a UTF-8 sequence.
  std::string out = name.substr(0, name.size() - 3) + "\n" +
                    front_matter_title(text).value_or("") + "\n" + std::string(body_of(text));
  return out.substr(0, util::utf8_floor(out, std::min(out.size(), kMaxText)));
}

// Reads a BLOB back as floats. Trailing bytes that do not fill a whole float are ignored, and an
// empty BLOB gives an empty vector.
Vector vector_of(const std::string& blob) {
  Vector v(blob.size() / sizeof(float));
  if (!v.empty()) std::memcpy(v.data(), blob.data(), v.size() * sizeof(float));
  return v;
}

}  // namespace

// Accumulates in double to limit rounding over long vectors. Example: a={1,0}, b={1,1} gives
// dot=1, na=1, nb=2, so 1/(1·√2) ≈ 0.707.
double cosine(const Vector& a, const Vector& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += static_cast<double>(a[i]) * b[i];
    na += static_cast<double>(a[i]) * a[i];
    nb += static_cast<double>(b[i]) * b[i];
  }
  if (na <= 0 || nb <= 0) return 0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

MeaningIndex::MeaningIndex(const std::filesystem::path& file, EmbedPort port)
    : port_(std::move(port)) {
  const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const char* schema =
      "CREATE TABLE IF NOT EXISTS memo_vectors (filename TEXT PRIMARY KEY, model TEXT NOT NULL, "
      "hash TEXT NOT NULL, vector BLOB NOT NULL)";
  // On any failure `db_` ends null. Every other method treats a null `db_` as searching being off.
  if (rc != SQLITE_OK || sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::cerr << "korvel-devgateway: memos cannot be searched by meaning: "
              << (db_ ? sqlite3_errmsg(db_) : "out of memory") << "\n";
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

MeaningIndex::~MeaningIndex() {
  *alive_ = false;
  sqlite3_close(db_);
}

void MeaningIndex::changed(const std::string& name, const std::string* text) {
  // A removed memo leaves `stale_` untouched, since deleting a vector never makes another one
  // missing.
  if (!text) {
    texts_.erase(name);
    if (db_) {
      Statement st(db_, "DELETE FROM memo_vectors WHERE filename = ?");
      st.bind(1, name);
      st.step();
    }
    return;
  }
  texts_[name] = embedded_text(name, *text);
  stale_ = true;
  pump();
}

std::map<std::string, MeaningIndex::Stored> MeaningIndex::stored() const {
  std::map<std::string, Stored> out;
  Statement st(db_, "SELECT filename, model, hash FROM memo_vectors");
  while (st.step()) out[st.text(0)] = {st.text(1), st.text(2)};
  return out;
}

std::size_t MeaningIndex::embedded_count(const std::string& model) const {
  if (!db_) return 0;
  std::size_t n = 0;
  // The bool adds 0 or 1. Rows of removed memos, or of another model, are not counted.
  for (const auto& [name, s] : stored()) n += s.model == model && texts_.count(name);
  return n;
}

void MeaningIndex::pump() {
  // Allows only one request in flight at a time. A `stale_` of false means the last scan found
  // nothing to send.
  if (!db_ || in_flight_ || !stale_) return;
  auto embedder = port_.pick();
  if (!embedder) return;
  const std::string model = embedder->name();
  const auto kept = stored();
  std::vector<std::string> names, texts;
  // `texts_` is ordered by name, so batches go out in name order. The scan stops after kBatch
  // memos needing a vector.
  for (const auto& [name, text] : texts_) {
    auto it = kept.find(name);
    if (it != kept.end() && it->second.model == model && it->second.hash == hash_of(text))
      continue;
    names.push_back(name);
    texts.push_back(text);
    if (names.size() == kBatch) break;
  }
  if (names.empty()) {
    stale_ = false;
    return;
  }
  in_flight_ = true;
  auto hashes = std::make_shared<std::vector<std::string>>();
  // Hashes are taken from the exact texts sent. The stored hash then matches what was embedded,
  // even if the memo changes before the reply.
  for (const auto& t : texts) hashes->push_back(hash_of(t));
  port_.embed(*embedder, texts,
              [this, alive = alive_, names, hashes, model](std::optional<std::vector<Vector>> got) {
                if (!*alive) return;
                in_flight_ = false;
                // `stale_` stays true here, so the next `changed` or `search` call resends the
                // same memos.
                if (!got) return;  // tried again at the next change or search
                try {
                  sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
                  Statement st(db_,
                               "INSERT OR REPLACE INTO memo_vectors (filename, model, hash, "
                               "vector) VALUES (?, ?, ?, ?)");
                  for (std::size_t i = 0; i < names.size(); ++i) {
                    st.bind(1, names[i]);
                    st.bind(2, model);
                    st.bind(3, (*hashes)[i]);
                    st.bind_blob(4, (*got)[i].data(), (*got)[i].size() * sizeof(float));
                    st.step();
                    st.reset();
                  }
                  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
                } catch (const std::exception& e) {
                  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                  std::cerr << "korvel-devgateway: memo vectors not kept: " << e.what() << "\n";
                  return;
                }
                // Chains the next batch. It ends when a scan finds no memo lacking a current
                // vector and clears `stale_`.
                pump();
              });
}

void MeaningIndex::search(const std::string& query, std::size_t limit,
                          std::function<void(std::optional<Found>)> done) {
  auto embedder = db_ ? port_.pick() : std::nullopt;
  if (!embedder) return done(std::nullopt);
  // Forces a rescan, so memos not yet embedded by this model are queued. The query is embedded
  // alongside, so the scores use whatever vectors are stored when its reply arrives.
  stale_ = true;
  pump();
  port_.embed(*embedder, {query},
              [this, alive = alive_, limit, model = embedder->name(),
               done](std::optional<std::vector<Vector>> got) {
                if (!*alive || !got) return done(std::nullopt);
                Found found;
                found.model = model;
                try {
                  Statement st(db_, "SELECT filename, vector FROM memo_vectors WHERE model = ?");
                  st.bind(1, model);
                  while (st.step()) {
                    const std::string name = st.text(0);
                    if (!texts_.count(name)) continue;
                    const double score = cosine(got->front(), vector_of(st.blob(1)));
                    if (score >= kMeaningThreshold) found.hits.push_back({name, score});
                  }
                } catch (const std::exception& e) {
                  std::cerr << "korvel-devgateway: memo vectors not read: " << e.what() << "\n";
                  return done(std::nullopt);
                }
                // Ties in score are ordered by name, which keeps results stable. A `limit` of 0
                // leaves no hits.
                std::sort(found.hits.begin(), found.hits.end(), [](const Hit& a, const Hit& b) {
                  return a.score != b.score ? a.score > b.score : a.name < b.name;
                });
                if (found.hits.size() > limit) found.hits.resize(limit);
                done(std::move(found));
              });
}

}  // namespace korvel::memos
