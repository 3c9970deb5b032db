// The model registry: entries through which the agent talks, the chat and
// builder role assignments, and the (absent) local Ollama server.
#include <algorithm>

#include "access/child_process.h"
#include "app/workers.h"
#include "providers/cli.h"
#include "providers/engine.h"
#include "providers/http_client.h"
#include "routes/routes.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

// Collection holding one record per registered model entry, keyed by the entry id; kApp holds the
// "roles" record and the "models-seeded" marker.
constexpr const char* kModels = "models";
constexpr const char* kApp = "app";

// Built once on first call and shared by every caller; an entry's "type" is copied from here when
// it is added, and "default_model" is used for effort checks when an add request names no model.
// Only "codex" and the three "api" providers have a default_model.
const Json& providers() {
  static const Json list = Json::array({
      {{"id", "claude-code"}, {"label", "Claude Code"}, {"type", "cli"}, {"needs_effort", true}},
      {{"id", "codex"},
       {"label", "Codex"},
       {"type", "cli"},
       {"default_model", "gpt-5.6"},
       {"needs_effort", true}},
      {{"id", "anthropic"},
       {"label", "Anthropic"},
       {"type", "api"},
       {"default_model", "claude-sonnet-4-5"},
       {"needs_effort", false}},
      {{"id", "openai"},
       {"label", "OpenAI"},
       {"type", "api"},
       {"default_model", "gpt-5"},
       {"needs_effort", false}},
      {{"id", "gemini"},
       {"label", "Gemini"},
       {"type", "api"},
       {"default_model", "gemini-2.5-pro"},
       {"needs_effort", false}},
      {{"id", "ollama"}, {"label", "Ollama"}, {"type", "ollama"}, {"needs_effort", false}},
  });
  return list;
}

// Linear search by id; returns a pointer into the static catalogue, which lives for the whole
// program, or nullptr for an unknown id.
const Json* provider(const std::string& id) {
  for (const auto& p : providers()) {
    if (p["id"] == id) return &p;
  }
  return nullptr;
}

// Accepts 1 to 100 characters, each an ASCII letter, digit or one of - _ . : /. Rename checks
// whole ids with it, and new_model_id checks single characters with it.
bool valid_model_id(const std::string& id) {
  if (id.empty() || id.size() > 100) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == ':' || c == '/';
    if (!ok) return false;
  }
  return true;
}

// Effort levels a provider offers for a model (the interface narrows its
// choices by the same rule); empty for providers without effort levels.
std::vector<std::string> effort_levels(const std::string& provider_id, const std::string& model) {
  // Levels run from lowest to highest, so all.begin() + 4 drops only "max".
  const std::vector<std::string> all = {"low", "medium", "high", "xhigh", "max"};
  if (provider_id == "codex") {
    // rfind at position 0 is a prefix test. An empty model or an id starting with "gpt-5.6" gets
    // all five levels; any other codex model gets the first four.
    if (model.empty() || model.rfind("gpt-5.6", 0) == 0) return all;
    return {all.begin(), all.begin() + 4};
  }
  if (provider_id == "claude-code") {
    // "opus" or an empty model gets five levels, "fable" gets four, and any other model gets low,
    // medium and high. Every other provider gets an empty list, which /api/models/add reports as
    // "takes no effort level".
    if (model.empty() || model == "opus") return all;
    if (model == "fable") return {all.begin(), all.begin() + 4};
    return {"low", "medium", "high"};
  }
  return {};
}

// Missing roles are filled with "", so callers can always index "chat" and "builder"; an empty
// string means the role is unassigned. Other stored members pass through unchanged.
Json roles(store::Store& store) {
  auto r = store.get(kApp, "roles");
  Json out = r ? r->data : Json::object();
  if (!out.contains("chat")) out["chat"] = "";
  if (!out.contains("builder")) out["builder"] = "";
  return out;
}

// The roles ("chat", "builder") a model holds, joined with " and ".
std::string roles_held(store::Store& store, const std::string& id) {
  // A model holding both roles yields "chat and builder"; one holding neither yields "", which
  // remove and enabled take as permission to go ahead.
  Json r = roles(store);
  std::string held;
  for (const char* role : {"chat", "builder"}) {
    if (r[role] == id) held += (held.empty() ? "" : " and ") + std::string(role);
  }
  return held;
}

// Copies the stored data and adds the record id as "id", the shape that the list and add responses
// return.
Json entry_of(const store::Record& r) {
  Json e = r.data;
  e["id"] = r.id;
  return e;
}

// A free id made from the provider and model ("anthropic-claude-x", then "-2", ...).
std::string new_model_id(store::Store& store, const std::string& provider_id,
                         const std::string& model) {
  // Example: provider "anthropic" and model "claude x" give "anthropic-claude x", then
  // "anthropic-claude-x" once invalid characters become '-'.
  std::string base = provider_id;
  if (!model.empty()) base += "-" + model;
  std::string clean;
  // Each character is checked as a one-character id, so any character outside the id set becomes
  // '-'.
  for (char c : base) clean.push_back(valid_model_id(std::string(1, c)) ? c : '-');
  // Cut to 80 characters, which leaves room under the 100-character limit for a "-n" suffix.
  clean = clean.substr(0, 80);
  std::string id = clean;
  // Tries the clean id, then clean-2, clean-3 and so on, until the store has no record with that
  // id.
  for (int n = 2; store.get(kModels, id); ++n) id = clean + "-" + std::to_string(n);
  return id;
}

// The role out-parameter is written before the check, so the caller holds the value afterwards.
// Anything other than "chat" or "builder", including a missing member, gives a 400 response;
// success gives nothing.
std::optional<Response> check_role(const Json& body, std::string& role) {
  role = string_member(body, "role").value_or("");
  if (role != "chat" && role != "builder")
    return http::error_response(400, "role must be \"chat\" or \"builder\"");
  return std::nullopt;
}

}  // namespace

// The "models-seeded" marker is written last and makes every later call return at once, so entries
// the user removes or renames are not put back on the next start.
void seed_models(store::Store& store) {
  if (store.get(kApp, "models-seeded")) return;
  store.put(kModels, "claude-code",
            {{"type", "cli"}, {"provider", "claude-code"}, {"effort", "high"}, {"enabled", true}});
  store.put(kModels, "codex",
            {{"type", "cli"},
             {"provider", "codex"},
             {"model", "gpt-5.6"},
             {"effort", "xhigh"},
             {"enabled", true}});
  store.put(kModels, "anthropic-sonnet",
            {{"type", "api"},
             {"provider", "anthropic"},
             {"model", "claude-sonnet-4-5"},
             {"enabled", true}});
  // Chat starts on "claude-code" and builder on "codex", both seeded just above, so each role
  // names a registered entry.
  store.put(kApp, "roles", {{"chat", "claude-code"}, {"builder", "codex"}});
  store.put(kApp, "models-seeded", {{"seeded", true}});
}

void register_models(http::Router& router, app::Context& ctx) {
  auto& store = ctx.store;

  // Returns every stored entry in store order, the two role ids and the provider catalogue with an
  // "available" flag per provider.
  router.get("/api/models", [&store](Request&) {
    Json available = Json::array();
    for (const auto& r : store.list(kModels)) available.push_back(entry_of(r));
    Json r = roles(store);
    // A coding-agent program is available only when it is on the PATH.
    Json listed = providers();
    // listed is a copy, so the flags never change the static catalogue.
    for (auto& p : listed) {
      const std::string program = providers::cli_program(p["id"]);
      // A provider for which cli_program gives an empty name counts as available; the others count
      // only when find_program locates their program.
      p["available"] = program.empty() || access::find_program(program).has_value();
    }
    return http::ok_response({{"chat", r["chat"]},
                              {"builder", r["builder"]},
                              {"available", available},
                              {"providers", listed}});
  });

  // Assigns a role. model_id must be a string, and it may be empty.
  router.post("/api/models", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    std::string role;
    if (auto bad = check_role(body.value, role)) return *bad;
    auto id = string_member(body.value, "model_id");
    if (!id) return http::error_response(400, "model_id must be a text");
    // An empty id leaves the role unassigned.
    if (!id->empty()) {
      auto entry = store.get(kModels, *id);
      if (!entry) return http::error_response(404, "unknown model");
      // An entry without "enabled" counts as enabled. A disabled entry cannot take a role, which
      // pairs with /api/models/enabled refusing to disable a role holder.
      if (!entry->data.value("enabled", true))
        return http::error_response(409,
                                    "the model is disabled; enable it before giving it a role");
    }
    // Read-modify-write of the whole roles record; the other role keeps its value.
    Json r = roles(store);
    r[role] = *id;
    store.put(kApp, "roles", r);
    return http::ok_response();
  });

  // Checks run in this order: known provider, lengths, model present for the "ollama" type, then
  // effort offered for the model.
  router.post("/api/models/add", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string provider_id = string_member(body.value, "provider").value_or("");
    const Json* p = provider(provider_id);
    if (!p) return http::error_response(400, "unknown provider");
    const std::string model = util::trim(string_member(body.value, "model").value_or(""));
    const std::string effort = util::trim(string_member(body.value, "effort").value_or(""));
    if (model.size() > 100 || effort.size() > 20)
      return http::error_response(400, "model or effort too long");
    if ((*p)["type"] == "ollama" && model.empty())
      return http::error_response(400, "an Ollama entry needs a model");
    if (!effort.empty()) {
      // With no model, the provider's default model is used; codex checks against "gpt-5.6" and
      // accepts "max", while claude-code has no default, so "" allows all five levels.
      const std::string for_model = model.empty() ? (*p).value("default_model", "") : model;
      const auto levels = effort_levels(provider_id, for_model);
      // For a provider whose level list is empty, any non-empty effort is refused with the "takes
      // no effort level" message.
      if (std::find(levels.begin(), levels.end(), effort) == levels.end()) {
        return http::error_response(400, levels.empty()
                                             ? provider_id + " takes no effort level"
                                             : "unknown effort \"" + effort + "\" for this model");
      }
    }
    // New entries start enabled; model and effort are stored only when given.
    Json entry{{"type", (*p)["type"]}, {"provider", provider_id}, {"enabled", true}};
    if (!model.empty()) entry["model"] = model;
    if (!effort.empty()) entry["effort"] = effort;
    // Adding anthropic "claude-sonnet-4-5" twice gives "anthropic-claude-sonnet-4-5" and then
    // "anthropic-claude-sonnet-4-5-2".
    const std::string id = new_model_id(store, provider_id, model);
    store.put(kModels, id, entry);
    // The id is added to the reply only; the stored data holds no "id" member.
    entry["id"] = id;
    return http::ok_response({{"model", entry}});
  });

  // Removal is refused with 409 while the entry holds a role, so a role never points at a deleted
  // entry.
  router.post("/api/models/remove", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string id = string_member(body.value, "model_id").value_or("");
    if (!store.get(kModels, id)) return http::error_response(404, "unknown model");
    // A role must always name a registered model.
    const std::string held = roles_held(store, id);
    if (!held.empty())
      return http::error_response(
          409, "the model is the " + held + " model; give the role to another model first");
    store.remove(kModels, id);
    return http::ok_response();
  });

  router.post("/api/models/rename", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string id = string_member(body.value, "model_id").value_or("");
    const std::string new_id = util::trim(string_member(body.value, "new_id").value_or(""));
    auto entry = store.get(kModels, id);
    if (!entry) return http::error_response(404, "unknown model");
    // new_id is trimmed before it is checked. Renaming an entry to its own id succeeds without
    // touching the store.
    if (!valid_model_id(new_id))
      return http::error_response(400, "the new id may use letters, digits and - _ . : / only");
    if (new_id == id) return http::ok_response();
    if (store.get(kModels, new_id)) return http::error_response(409, "a model with that id exists");
    // Records the current order with new_id in the old id's place, then applies it after the move,
    // so the entry keeps its position in the list.
    std::vector<std::string> order;
    for (const auto& r : store.list(kModels)) order.push_back(r.id == id ? new_id : r.id);
    store.remove(kModels, id);
    store.put(kModels, new_id, entry->data);
    store.reorder(kModels, order);
    // Roles that named the old id are pointed at the new one, so the roles still name a registered
    // entry.
    Json r = roles(store);
    for (const char* role : {"chat", "builder"}) {
      if (r[role] == id) r[role] = new_id;
    }
    store.put(kApp, "roles", r);
    return http::ok_response();
  });

  router.post("/api/models/enabled", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string id = string_member(body.value, "model_id").value_or("");
    // Only a JSON boolean is accepted; 1 or "true" gets a 400.
    if (!body.value.contains("enabled") || !body.value["enabled"].is_boolean())
      return http::error_response(400, "enabled must be true or false");
    auto entry = store.get(kModels, id);
    if (!entry) return http::error_response(404, "unknown model");
    // Only disabling checks roles; enabling is always allowed.
    if (body.value["enabled"] == false) {
      const std::string held = roles_held(store, id);
      if (!held.empty())
        return http::error_response(
            409, "the model is the " + held + " model; give the role to another model first");
    }
    // Copies the entry data and changes only "enabled"; provider, model and effort are kept.
    Json data = entry->data;
    data["enabled"] = body.value["enabled"];
    store.put(kModels, id, data);
    return http::ok_response();
  });

  router.post("/api/models/reorder", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    // A missing "order" becomes a null Json, which fails the array check below and gets the same
    // 400.
    const Json& order = body.value.contains("order") ? body.value["order"] : Json();
    if (!order.is_array()) return http::error_response(400, "order must be a list of model ids");
    std::vector<std::string> ids;
    for (const auto& v : order) {
      if (!v.is_string()) return http::error_response(400, "order must be a list of model ids");
      ids.push_back(v.get<std::string>());
    }
    // The ids go to the store as given; only their type is checked here.
    store.reorder(kModels, ids);
    return http::ok_response();
  });

  // Gives a role to the "ollama" entry for a model and creates that entry when none matches.
  router.post("/api/models/use-ollama", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    std::string role;
    if (auto bad = check_role(body.value, role)) return *bad;
    const std::string model = util::trim(string_member(body.value, "model").value_or(""));
    if (model.empty() || model.size() > 100) return http::error_response(400, "model is required");
    std::string id;
    // Scans every entry; when several match, the last one in list order wins.
    for (const auto& r : store.list(kModels)) {
      if (r.data.value("provider", "") == "ollama" && r.data.value("model", "") == model) id = r.id;
    }
    if (id.empty()) {
      id = new_model_id(store, "ollama", model);
      // New entries are stored enabled before the role is assigned.
      store.put(kModels, id,
                {{"type", "ollama"}, {"provider", "ollama"}, {"model", model}, {"enabled", true}});
    }
    Json r = roles(store);
    r[role] = id;
    store.put(kApp, "roles", r);
    // Returns the chosen or created id, so the caller knows which entry now holds the role.
    return http::ok_response({{"model_id", id}});
  });

  // The local Ollama server's models; asked on a worker thread (the server
  // may be slow or absent), running only when it answers.
  router.get_slow("/api/ollama/models", [](Request&) {
    // The server address comes from the stored environment, read through the worker's store
    // reader.
    const auto env = providers::stored_env(app::Workers::reader());
    providers::HttpRequest r;
    r.method = "GET";
    r.url = providers::ollama_address(env) + "/api/tags";
    // Connecting may take 1.5 s and the whole request 3 s; the body is capped at 4 MiB.
    r.connect_timeout = std::chrono::milliseconds(1500);
    r.max_bytes = 4 * 1024 * 1024;
    Json names = Json::array();
    auto answer = providers::fetch(r, std::chrono::milliseconds(3000));
    // No answer or a status other than 200 still gives an ok reply, with running false, so an
    // absent server is not an error.
    if (!answer || answer->status != 200)
      return http::ok_response({{"running", false}, {"models", names}});
    // Parsing without exceptions gives a discarded value for bad JSON; that fails is_object, so
    // the reply is running true with no models.
    Json body = Json::parse(answer->body, nullptr, false);
    if (body.is_object() && body.contains("models") && body["models"].is_array()) {
      for (const auto& m : body["models"]) {
        // Items without a string "name" are skipped.
        if (m.is_object() && m.contains("name") && m["name"].is_string()) names.push_back(m["name"]);
      }
    }
    return http::ok_response({{"running", true}, {"models", names}});
  });
}

}  // namespace korvel::routes
