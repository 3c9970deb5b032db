// Memos found by meaning: each memo's embedding vector, made by the user's
// embedding model, kept in a small SQLite database of its own (float32
// BLOBs marked with the model that made them and a hash of the text, so a
// changed memo or another model is embedded again) and compared with a
// query's by cosine similarity. The model is asked off the network thread;
// used from that thread only. Without an embedding model nothing happens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "providers/embeddings.h"

struct sqlite3;

namespace korvel::memos {

using providers::Vector;

// How the index reaches the embedding model.
struct EmbedPort {
  // The model that serves now; nothing when none does.
  std::function<std::optional<providers::Embedder>()> pick;
  // Vectors for texts, one each, or nothing when the model failed.
  std::function<void(const providers::Embedder&, const std::vector<std::string>& texts,
                     std::function<void(std::optional<std::vector<Vector>>)>)>
      embed;
};

// Cosine similarity of two vectors of one length; 0 when either is all zero
// or the lengths differ.
double cosine(const Vector& a, const Vector& b);

// Scores at or above this are listed as close in meaning.
inline constexpr double kMeaningThreshold = 0.5;

class MeaningIndex {
 public:
  // Opens (or creates) the database; when it cannot, searching by meaning
  // is off and the reason is logged.
  MeaningIndex(const std::filesystem::path& file, EmbedPort port);
  ~MeaningIndex();
  MeaningIndex(const MeaningIndex&) = delete;
  MeaningIndex& operator=(const MeaningIndex&) = delete;

  // A memo written or read again (`text` its whole file), or gone (nullptr).
  void changed(const std::string& name, const std::string* text);

  struct Hit {
    std::string name;
    double score = 0;
  };
  struct Found {
    std::string model;
    std::vector<Hit> hits;  // at or above kMeaningThreshold, best first
  };
  // Memos close in meaning to `query`, handed to `done` (on this thread):
  // nothing when no embedding model serves or it failed. Memos not yet
  // embedded by the current model are sent to it first.
  void search(const std::string& query, std::size_t limit,
              std::function<void(std::optional<Found>)> done);

  // Memos with a vector of the current model (for tests and the bench).
  std::size_t embedded_count(const std::string& model) const;

 private:
  struct Stored {
    std::string model, hash;
  };
  std::map<std::string, Stored> stored() const;
  // Sends the memos whose vectors are missing or stale, a batch at a time.
  void pump();

  sqlite3* db_ = nullptr;
  EmbedPort port_;
  std::map<std::string, std::string> texts_;  // name -> the text embedded
  bool in_flight_ = false;
  bool stale_ = true;  // some memo may lack a current vector
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel::memos
