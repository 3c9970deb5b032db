/*
 * Keeps three views of the memo folder in step: a store record per file under kMemoIndex, the
 * in-memory full-text index text_, and the trigram profiles_. index_file and forget update all
 * three together and tell the observer. rebuild clears the in-memory views first and deletes stale
 * records itself. The pin flag lives only in the store record, so reindexing a file carries it
 * over. Listing reads only the store, and refresh compares file time and size with the records to
 * decide which files to read again.
 */
#include "memos/library.h"

#include <algorithm>
#include <set>

#include "memos/front_matter.h"
#include "memos/naming.h"
#include "util/text.h"

namespace korvel::memos {

namespace {

constexpr std::size_t kPreviewChars = 140;

// The preview leaves out the front matter, collapses white space and is shortened to
// kPreviewChars.
std::string preview_of(std::string_view text) {
  return util::shorten(util::collapse_space(body_of(text)), kPreviewChars);
}

// Expects the name to end with kMemoSuffix.
std::string stem(const std::string& name) {
  return name.substr(0, name.size() - kMemoSuffix.size());
}

}  // namespace

Library::Library(fs::path dir, store::Store& store, const app::Clock& clock, Observer observer)
    : folder_(std::move(dir)), store_(store), clock_(clock), observer_(std::move(observer)) {
  std::string error;
  // The folder is created before the first scan, so rebuild lists an existing directory.
  folder_.ensure(error);
  rebuild();
}

void Library::index_file(const FileInfo& info, const std::string& text) {
  auto old = store_.get(kMemoIndex, info.name);
  // The file holds no pin, so the old record's pin is kept.
  const bool pinned = old && old->data.value("pinned", false);
  const std::string title = front_matter_title(text).value_or("");
  Json tags = Json::array();
  for (auto& t : memo_tags(text)) tags.push_back(std::move(t));
  store_.put(kMemoIndex, info.name,
             {{"title", title},
              {"tags", tags},
              {"preview", preview_of(text)},
              {"mtime", iso_from_ns(info.mtime_ns)},
              {"mtime_ns", info.mtime_ns},
              {"size", info.size},
              {"pinned", pinned}});
  const std::string body(body_of(text));
  text_.put(info.name, title, body);
  // The profile includes the file stem and the title, so a query can match a memo by its name as
  // well as its text.
  profiles_[info.name] = make_profile(stem(info.name) + "\n" + title + "\n" + body);
  if (observer_) observer_(info.name, &text);
}

void Library::forget(const std::string& name) {
  store_.remove(kMemoIndex, name);
  text_.remove(name);
  profiles_.erase(name);
  if (observer_) observer_(name, nullptr);
}

void Library::rebuild() {
  text_.clear();
  profiles_.clear();
  std::set<std::string> present;
  // Files that cannot be read are left out of present, so the second loop deletes their old
  // records along with records for files that are gone.
  store_.transaction([&] {
    for (const auto& info : folder_.list()) {
      auto text = folder_.read(info.name);
      if (!text) continue;
      present.insert(info.name);
      index_file(info, *text);
    }
    for (const auto& r : store_.list(kMemoIndex)) {
      if (present.count(r.id)) continue;
      store_.remove(kMemoIndex, r.id);
      if (observer_) observer_(r.id, nullptr);
    }
  });
}

void Library::refresh() {
  std::set<std::string> present;
  std::map<std::string, store::Record> known;
  for (auto& r : store_.list(kMemoIndex)) known.emplace(r.id, std::move(r));
  store_.transaction([&] {
    for (const auto& info : folder_.list()) {
      auto it = known.find(info.name);
      // A file counts as unchanged only when its record matches in mtime_ns and size and a profile
      // is in memory. A record with no profile is read again so text_ and profiles_ get filled.
      // The default of -1 keeps a record without mtime_ns from ever matching.
      const bool same = it != known.end() && profiles_.count(info.name) &&
                        it->second.data.value("mtime_ns", std::int64_t{-1}) == info.mtime_ns &&
                        it->second.data.value("size", std::uint64_t{0}) == info.size;
      if (same) {
        present.insert(info.name);
        continue;
      }
      auto text = folder_.read(info.name);
      if (!text) continue;
      present.insert(info.name);
      index_file(info, *text);
    }
    for (const auto& [name, r] : known) {
      // Records whose files are gone or unreadable are removed from every view through forget.
      if (!present.count(name)) forget(name);
    }
  });
}

Json Library::list(const std::vector<std::string>* only) const {
  std::vector<store::Record> records;
  if (only) {
    for (const auto& name : *only) {
      if (auto r = store_.get(kMemoIndex, name)) records.push_back(std::move(*r));
    }
  } else {
    records = store_.list(kMemoIndex);
  }
  // Pinned first, then the newest mtime_ns (a missing value counts as 0, the oldest), then by
  // name, so the order is total.
  std::sort(records.begin(), records.end(), [](const store::Record& a, const store::Record& b) {
    const bool pa = a.data.value("pinned", false), pb = b.data.value("pinned", false);
    if (pa != pb) return pa;
    const auto ma = a.data.value("mtime_ns", std::int64_t{0});
    const auto mb = b.data.value("mtime_ns", std::int64_t{0});
    if (ma != mb) return ma > mb;
    return a.id < b.id;
  });
  Json out = Json::array();
  for (const auto& r : records) {
    out.push_back({{"filename", r.id},
                   {"title", r.data.value("title", "")},
                   {"preview", r.data.value("preview", "")},
                   {"mtime", r.data.value("mtime", "")},
                   {"pinned", r.data.value("pinned", false)},
                   {"tags", r.data.value("tags", Json::array())}});
  }
  return out;
}

// Reuses list with a single name. When that name has no record, the list is empty and nothing is
// returned.
std::optional<Json> Library::entry(const std::string& name) const {
  std::vector<std::string> one{name};
  Json l = list(&one);
  if (l.empty()) return std::nullopt;
  return l[0];
}

Result<std::string> Library::save(const std::string& suggested, const std::string& text) {
  std::string name;
  // An existing memo is named as it is, even when a new one could not get
  // that name (a longer one written outside the gateway, say).
  const bool named_file = is_memo_name(suggested) &&
                          (clean_base(suggested) + ".md" == suggested || folder_.exists(suggested));
  if (named_file) {
    name = suggested;
  } else {
    std::string base = clean_base(suggested);
    if (base.empty()) base = base_from_text(body_of(text));
    if (base.empty()) base = "memo";
    name = free_name(base, [this](const std::string& n) {
      // symlink_status counts any directory entry, even a dangling link, as taken. A name still in
      // the index also counts, even when its file is gone.
      std::error_code ec;
      return fs::exists(fs::symlink_status(folder_.dir() / n, ec)) ||
             store_.get(kMemoIndex, n).has_value();
    });
  }
  return rewrite(name, text);
}

Result<std::string> Library::rewrite(const std::string& name, const std::string& text) {
  Result<std::string> r;
  // The clock's time becomes the file's mtime. The FileInfo returned by the write is indexed, so
  // the next refresh finds the same time and size and skips the file.
  auto written = folder_.write(name, text, clock_.now());
  if (!written) {
    r.error = written.error;
    return r;
  }
  index_file(*written.value, text);
  r.value = name;
  return r;
}

bool Library::remove(const std::string& name, std::string& error) {
  const bool removed = folder_.remove(name, error);
  // The index entry is dropped whenever removal reported no error, even when there was no file, so
  // a stale record goes too.
  if (error.empty()) forget(name);
  return removed;
}

bool Library::pin(const std::string& name, bool pinned) {
  if (!folder_.exists(name)) return false;
  auto r = store_.get(kMemoIndex, name);
  if (!r) {
    // A file added outside the gateway has no record yet, so refresh indexes it before the pin is
    // set.
    refresh();
    r = store_.get(kMemoIndex, name);
    if (!r) return false;
  }
  Json data = r->data;
  data["pinned"] = pinned;
  store_.put(kMemoIndex, name, data);
  return true;
}

std::vector<std::string> Library::find_text(const std::string& query, std::size_t limit) {
  return text_.search(query, limit);
}

std::vector<Related> Library::related(const std::string& query, std::size_t limit) {
  std::vector<Related> out;
  const std::string q = util::trim(query);
  if (q.empty() || limit == 0) return out;
  std::map<std::string, double> scores;
  // Literal full-text matches start at 1.0. A trigram score replaces that only when it reaches
  // kRelatedThreshold and is higher.
  for (const auto& name : text_.search(q, limit)) scores[name] = 1.0;
  const Profile qp = make_profile(q, false);
  for (const auto& [name, p] : profiles_) {
    const double s = relatedness(qp, p);
    if (s >= kRelatedThreshold && s > scores[name]) scores[name] = s;
  }
  for (const auto& [name, s] : scores) {
    // Names whose score stayed at zero are left out.
    if (s <= 0) continue;
    auto r = store_.get(kMemoIndex, name);
    out.push_back({name, r ? r->data.value("title", "") : "", s});
  }
  std::sort(out.begin(), out.end(), [](const Related& a, const Related& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.filename < b.filename;
  });
  // Results are sorted before truncating, so the best limit entries remain.
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace korvel::memos
