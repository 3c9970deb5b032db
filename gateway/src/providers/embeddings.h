// Vectors for texts through the user's models, for searching by meaning:
// Ollama's /api/embed, or the /embeddings endpoint of an OpenAI-compatible
// server (OpenAI, Gemini's compatible endpoint, a local server).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/http_client.h"
#include "providers/provider.h"
#include "store/store.h"

namespace korvel::providers {

using Vector = std::vector<float>;

struct Embedder {
  std::string provider;  // "ollama", "openai" or "gemini"
  std::string model;
  std::string base;  // the server's address
  std::string key;   // empty: none needed

  // What stored vectors are marked with: another name means another space.
  std::string name() const { return provider + ":" + model; }
};

// The embedding model that serves, following the configured models:
// OLLAMA_EMBED_MODEL, else OPENAI_EMBED_MODEL (with OPENAI_API_KEY) when set;
// else the provider of the first role's model (chat, then builder) that can
// embed and has its key, with OLLAMA_EMBED_MODEL's default (the role's own
// Ollama model) or the provider's usual embedding model. Nothing when none.
std::optional<Embedder> pick_embedder(const store::Store& store, const Env& env);

HttpRequest embed_request(const Embedder& embedder, const std::vector<std::string>& texts);

// One vector per text from an answer's body; nothing unless it holds exactly
// `count` vectors of one non-zero length.
std::optional<std::vector<Vector>> read_vectors(const Embedder& embedder, std::string_view body,
                                                std::size_t count);

}  // namespace korvel::providers
