// Agent settings, environment keys (values are kept but never returned) and
// the agent's profile documents.
#include <algorithm>
#include <regex>
#include <vector>

#include "providers/provider.h"
#include "routes/routes.h"

namespace korvel::routes {

namespace {

// Sets both the known keys and each key's type; any member not named here is dropped on read and
// ignored on write.
const Json& default_settings() {
  static const Json d = {
      {"morning_suggestions_enabled", true},
      {"auto_run_suggestions", false},
      {"auto_verify", true},
      {"auto_accept_on_pass", true},
      {"max_repair_attempts", 2},
      {"morning_research", true},
      {"default_provider", "claude-code"},
      {"default_model", ""},
      {"default_effort", ""},
      {"theme_preference", "system"},
  };
  return d;
}

Json current_settings(store::Store& store) {
  // Starts from the defaults and overlays only known stored members; stored {"auto_verify": false,
  // "old": 1} gives the defaults with auto_verify false, and "old" is dropped. Stored values are
  // not re-checked.
  Json s = default_settings();
  if (auto r = store.get("settings", "agent")) {
    for (const auto& [k, v] : r->data.items()) {
      if (s.contains(k)) s[k] = v;
    }
  }
  return s;
}

// Checks one changed member against the default's type; an error text when it does not fit.
std::optional<std::string> check_member(const std::string& key, const Json& value) {
  // The default's JSON type chooses the check; max_repair_attempts is the only integer default, so
  // it alone gets the 0 to 100 range.
  const Json& def = default_settings()[key];
  if (def.is_boolean() && !value.is_boolean()) return key + " must be true or false";
  if (def.is_number_integer()) {
    if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 100)
      return key + " must be a whole number from 0 to 100";
  }
  if (def.is_string() && !value.is_string()) return key + " must be a text";
  // The type checks above have already returned for non-strings, so get<std::string> here only
  // runs on strings.
  if (key == "theme_preference") {
    auto v = value.get<std::string>();
    if (v != "system" && v != "light" && v != "dark")
      return std::string("theme_preference must be \"system\", \"light\" or \"dark\"");
  }
  if (key == "default_provider") {
    auto v = value.get<std::string>();
    // Only the two coding-agent providers may be the default.
    if (v != "claude-code" && v != "codex")
      return std::string("default_provider must be \"claude-code\" or \"codex\"");
  }
  if (key == "default_model" && value.get<std::string>().size() > 100)
    return std::string("default_model is too long");
  return std::nullopt;
}

// Effort levels of a coding agent for a model; the empty model is the
// provider's default.
std::vector<std::string> run_efforts(const std::string& provider, const std::string& model) {
  // Any provider other than "codex" is checked by the claude-code rules; provider "claude-code"
  // with model "sonnet" allows only low, medium and high.
  const std::vector<std::string> all = {"low", "medium", "high", "xhigh", "max"};
  if (provider == "codex") {
    if (model.empty() || model.rfind("gpt-5.6", 0) == 0) return all;
    return {all.begin(), all.begin() + 4};
  }
  if (model.empty() || model == "opus") return all;
  if (model == "fable") return {all.begin(), all.begin() + 4};
  return {"low", "medium", "high"};
}

// The run defaults together: the effort must be one the provider offers for the model.
std::optional<std::string> check_run_defaults(const Json& settings) {
  const std::string effort = settings.value("default_effort", "");
  // An empty effort means no default and always passes.
  if (effort.empty()) return std::nullopt;
  const auto levels =
      run_efforts(settings.value("default_provider", ""), settings.value("default_model", ""));
  if (std::find(levels.begin(), levels.end(), effort) == levels.end())
    return "default_effort \"" + effort + "\" is not offered for this provider and model";
  return std::nullopt;
}

// The reason a variable name may not be stored, or nothing.
std::optional<std::string> env_name_problem(const std::string& name) {
  // Capital letters, digits and '_' only, 1 to 128 characters, not starting with a digit; names
  // that pass are then checked against the reserved list.
  static const std::regex pattern("[A-Z_][A-Z0-9_]{0,127}");
  if (!std::regex_match(name, pattern))
    return "invalid variable name: " + name +
           " (capital letters, digits and _ only, not starting with a digit)";
  if (providers::reserved_env_name(name)) return name + " changes how programs run and cannot be set here";
  return std::nullopt;
}

// Shows only the length; "abc" becomes "••••••••  (len=3)".
std::string masked(const std::string& value) {
  if (value.empty()) return "<empty>";
  return "••••••••  (len=" + std::to_string(value.size()) + ")";
}

// The four profile documents that /api/profile reads and writes.
bool valid_target(const std::string& t) {
  return t == "soul" || t == "user" || t == "memory" || t == "decisions";
}

}  // namespace

void register_settings(http::Router& router, app::Context& ctx) {
  auto& store = ctx.store;

  router.get("/api/agent-settings", [&store](Request&) {
    return http::ok_response({{"settings", current_settings(store)}});
  });
  router.post("/api/agent-settings", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    Json settings = current_settings(store);
    // The first known member that fails its check aborts with 400, and nothing is stored.
    for (const auto& [k, v] : body.value.items()) {
      if (!default_settings().contains(k)) continue;  // unknown members are ignored
      if (auto error = check_member(k, v)) return http::error_response(400, *error);
      settings[k] = v;
    }
    // Checked together when one of them changes, so that older stored
    // values never block an unrelated change.
    const bool run_defaults_changed = body.value.contains("default_provider") ||
                                      body.value.contains("default_model") ||
                                      body.value.contains("default_effort");
    // The check runs on the merged settings, so changing only default_provider to codex still
    // re-checks the stored effort against it.
    if (run_defaults_changed) {
      if (auto error = check_run_defaults(settings)) return http::error_response(400, *error);
    }
    // The whole merged object is stored, which also drops unknown members kept from earlier
    // writes.
    store.put("settings", "agent", settings);
    return http::ok_response({{"settings", settings}});
  });

  router.get("/api/env-keys", [&store](Request&) {
    Json keys = Json::array();
    for (const auto& r : store.list("env-keys")) {
      keys.push_back({{"name", r.id}, {"masked", masked(r.data.value("value", std::string()))}});
    }
    return http::ok_response({{"keys", keys}});
  });
  router.post("/api/env-keys", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    // A missing "values" becomes null and gets the 400 below.
    const Json& values = body.value.contains("values") ? body.value["values"] : Json();
    if (!values.is_object())
      return http::error_response(400, "values must be an object of names to texts");
    // Every entry is validated before the second loop writes any, so one bad entry stores nothing.
    for (const auto& [name, value] : values.items()) {
      if (auto problem = env_name_problem(name)) return http::error_response(400, *problem);
      if (!value.is_string())
        return http::error_response(400, "the value of " + name + " must be a text");
      // The string is built with length 3 so that it includes the NUL; CR, LF and NUL are refused.
      if (value.get<std::string>().find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return http::error_response(400, "the value of " + name + " may not hold a line break");
    }
    Json updated = Json::array();
    for (const auto& [name, value] : values.items()) {
      // Each value is stored as {"value": text}; an existing name is overwritten.
      store.put("env-keys", name, {{"value", value}});
      updated.push_back(name);
    }
    return http::ok_response({{"updated", updated}});
  });
  router.del("/api/env-keys/{name}", [&store](Request& req) {
    // Names that could never be stored are refused before any look-up.
    static const std::regex pattern("[A-Za-z_][A-Za-z0-9_]{0,127}");
    // This pattern is wider than the storing rule, since lowercase letters also pass.
    if (!std::regex_match(req.params["name"], pattern))
      return http::error_response(400, "invalid variable name");
    // remove returning false means no record had that name, so the reply is 404.
    if (!store.remove("env-keys", req.params["name"]))
      return http::error_response(404, "no such key");
    return http::ok_response();
  });

  router.get("/api/profile", [&store](Request& req) {
    const std::string target = req.query_param("target").value_or("");
    if (!valid_target(target))
      return http::error_response(400, "target must be soul, user, memory or decisions");
    // A document never written reads as empty content.
    auto r = store.get("profile", target);
    return http::ok_response(
        {{"target", target}, {"content", r ? r->data.value("content", std::string()) : ""}});
  });
  router.post("/api/profile", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string target = string_member(body.value, "target").value_or("");
    if (!valid_target(target))
      return http::error_response(400, "target must be soul, user, memory or decisions");
    auto content = string_member(body.value, "content");
    if (!content) return http::error_response(400, "content must be a text");
    // The whole document is replaced by the given text.
    store.put("profile", target, {{"content", *content}});
    return http::ok_response();
  });
}

}  // namespace korvel::routes
