// The memo collection: the folder is the truth; the store keeps an index of
// it (title, tags, preview, time, pin) for the list, and a full-text index
// and trigram profiles are kept in memory for searching. The index is rebuilt
// from the folder when the library opens, refreshed from it (by file time and
// size) before every listing and updated after each write. Used from the
// gateway's network thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/clock.h"
#include "memos/folder.h"
#include "memos/similarity.h"
#include "memos/text_index.h"
#include "store/store.h"

namespace korvel::memos {

using Json = nlohmann::json;

inline constexpr const char* kMemoIndex = "memos";

struct Related {
  std::string filename;
  std::string title;
  double score = 0;
};

class Library {
 public:
  // Told of every memo indexed (with its whole text) and every memo gone
  // (with nullptr).
  using Observer = std::function<void(const std::string& name, const std::string* text)>;

  Library(fs::path dir, store::Store& store, const app::Clock& clock, Observer observer = {});

  const Folder& folder() const { return folder_; }

  // Reads every memo again (index, texts, profiles).
  void rebuild();
  // Picks up files added, changed or removed outside the gateway.
  void refresh();

  // The `Memo` entries: pinned first, then the most recently changed, then by
  // name. With `only`, just those names.
  Json list(const std::vector<std::string>* only = nullptr) const;
  std::optional<Json> entry(const std::string& name) const;

  // Saves `text` and answers the name used. A name ending in ".md" that is
  // already safe names the file to write (an existing memo is replaced);
  // anything else is a suggestion, cleaned and made unique.
  Result<std::string> save(const std::string& suggested, const std::string& text);
  // Writes an existing memo's new text (same name).
  Result<std::string> rewrite(const std::string& name, const std::string& text);
  // False when there was no such memo; `error` set when removing failed.
  bool remove(const std::string& name, std::string& error);
  // False when there is no such memo.
  bool pin(const std::string& name, bool pinned);

  // Memos whose title or body contains `query` (full-text index).
  std::vector<std::string> find_text(const std::string& query, std::size_t limit);
  // Memos related to `query` by shared character trigrams, best first;
  // literal matches of the full-text index lead.
  std::vector<Related> related(const std::string& query, std::size_t limit);

 private:
  void index_file(const FileInfo& info, const std::string& text);
  void forget(const std::string& name);

  Folder folder_;
  store::Store& store_;
  const app::Clock& clock_;
  TextIndex text_;
  std::map<std::string, Profile> profiles_;
  Observer observer_;
};

}  // namespace korvel::memos
