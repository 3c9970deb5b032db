/*
 * Chooses an embedding server and model from environment keys and the stored role models, builds
 * the HTTP request for a batch of texts, and checks the vectors in the answer. pick_embedder
 * produces an Embedder through make, and embed_request turns it into an Ollama or OpenAI-style
 * call. read_vectors then reads that server's answer shape back into one vector per text.
 */
#include "providers/embeddings.h"

#include <nlohmann/json.hpp>

namespace korvel::providers {

namespace {

using Json = nlohmann::json;

struct Kind {
  const char* provider;
  const char* key_name;  // nullptr: no key needed
  const char* base_name;
  const char* default_base;
  const char* default_model;  // nullptr: the role's own model
};

// pick_embedder reaches Ollama and OpenAI as entries 0 and 1, so their order matters. For Ollama,
// make takes the address from ollama_address, not from base_name and default_base.
constexpr Kind kKinds[] = {
    {"ollama", nullptr, "OLLAMA_HOST", "", nullptr},
    {"openai", "OPENAI_API_KEY", "OPENAI_BASE_URL", "https://api.openai.com/v1",
     "text-embedding-3-small"},
    {"gemini", "GEMINI_API_KEY", "GEMINI_BASE_URL",
     "https://generativelanguage.googleapis.com/v1beta/openai", "gemini-embedding-001"},
};

const Kind* kind_of(const std::string& provider) {
  for (const auto& k : kKinds) {
    if (provider == k.provider) return &k;
  }
  return nullptr;
}

std::string strip_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The embedder of a provider, or nothing when its key is missing or its
// address is not http(s).
std::optional<Embedder> make(const Kind& k, const Env& env, std::string model) {
  Embedder e;
  e.provider = k.provider;
  e.model = std::move(model);
  if (k.key_name) {
    auto key = env.get(k.key_name);
    if (!key) return std::nullopt;
    e.key = *key;
  }
  e.base = k.key_name ? strip_slash(env.get(k.base_name).value_or(k.default_base))
                      : ollama_address(env);
  if (e.model.empty()) return std::nullopt;
  if (e.base.rfind("http://", 0) != 0 && e.base.rfind("https://", 0) != 0) return std::nullopt;
  return e;
}

}  // namespace

std::optional<Embedder> pick_embedder(const store::Store& store, const Env& env) {
  // A set OLLAMA_EMBED_MODEL decides the result even when make fails. A failing OPENAI_EMBED_MODEL
  // instead falls through to the roles.
  if (auto model = env.get("OLLAMA_EMBED_MODEL")) return make(kKinds[0], env, *model);
  if (auto model = env.get("OPENAI_EMBED_MODEL")) {
    if (auto e = make(kKinds[1], env, *model)) return e;
  }
  auto roles = store.get("app", "roles");
  if (!roles || !roles->data.is_object()) return std::nullopt;
  for (const char* role : {"chat", "builder"}) {
    const std::string id = roles->data.value(role, "");
    auto entry = id.empty() ? std::nullopt : store.get("models", id);
    if (!entry || !entry->data.is_object() || !entry->data.value("enabled", true)) continue;
    const Kind* k = kind_of(entry->data.value("provider", ""));
    if (!k) continue;
    // Providers that are not in the table are skipped. OpenAI and Gemini use their fixed embedding
    // model whatever the role's model is, while Ollama uses the role's own model.
    if (auto e = make(*k, env, k->default_model ? k->default_model
                                                : entry->data.value("model", std::string())))
      return e;
  }
  return std::nullopt;
}

HttpRequest embed_request(const Embedder& embedder, const std::vector<std::string>& texts) {
  HttpRequest r;
  r.max_bytes = 64 * 1024 * 1024;
  r.headers.push_back("Content-Type: application/json");
  const Json body = {{"model", embedder.model}, {"input", texts}};
  // The replace handler turns invalid UTF-8 in the texts into replacement characters instead of
  // throwing.
  r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (embedder.provider == "ollama") {
    r.url = embedder.base + "/api/embed";
  } else {
    r.url = embedder.base + "/embeddings";
    r.headers.push_back("Authorization: Bearer " + embedder.key);
  }
  return r;
}

std::optional<std::vector<Vector>> read_vectors(const Embedder& embedder, std::string_view body,
                                                std::size_t count) {
  const Json j = Json::parse(body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  std::vector<const Json*> arrays;
  if (embedder.provider == "ollama") {
    auto it = j.find("embeddings");
    if (it == j.end() || !it->is_array()) return std::nullopt;
    for (const auto& v : *it) arrays.push_back(&v);
  } else {
    auto it = j.find("data");
    if (it == j.end() || !it->is_array()) return std::nullopt;
    // Items carry their index; they may come in any order.
    arrays.assign(it->size(), nullptr);
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& item = (*it)[i];
      if (!item.is_object() || !item.contains("embedding")) return std::nullopt;
      // An index that is missing, or is not an unsigned integer, falls back to the item's
      // position. Each of the n items must land in its own slot below n, so every slot ends up
      // filled; a repeated or out-of-range index rejects the whole answer.
      std::size_t at = i;
      if (auto index = item.find("index"); index != item.end() && index->is_number_unsigned())
        at = index->get<std::size_t>();
      if (at >= arrays.size() || arrays[at]) return std::nullopt;
      arrays[at] = &item["embedding"];
    }
  }
  if (arrays.size() != count) return std::nullopt;
  std::vector<Vector> out;
  for (const Json* a : arrays) {
    // Every vector must be non-empty, as long as the first one, and made only of numbers.
    if (!a->is_array() || a->empty() || (!out.empty() && a->size() != out.front().size()))
      return std::nullopt;
    Vector v;
    v.reserve(a->size());
    for (const auto& x : *a) {
      if (!x.is_number()) return std::nullopt;
      v.push_back(x.get<float>());
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace korvel::providers
