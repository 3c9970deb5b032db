// Application information, set-up and onboarding flags, coding-agent
// detection and the service restart.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "routes/routes.h"

namespace korvel::routes {

namespace {

// The store collection that holds both the "state" record of flags and the "roles" record.
constexpr const char* kApp = "app";

Json app_state(store::Store& store) {
  auto r = store.get(kApp, "state");
  // With no state record yet, every flag reads as unset, so a fresh store needs setup and
  // onboarding.
  return r ? r->data : Json::object();
}

void set_flag(store::Store& store, const char* flag) {
  // The whole state object is read, one flag is set, and the object is written back, so flags set
  // earlier are kept.
  Json state = app_state(store);
  state[flag] = true;
  store.put(kApp, "state", state);
}

// True when an executable of that name is on PATH.
bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, no tool is reported as present.
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  // PATH entries are split on ':'. An empty entry is skipped rather than read as the current
  // directory.
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::error_code ec;
    auto file = std::filesystem::path(dir) / name;
    auto st = std::filesystem::status(file, ec);
    // A hit must be a regular file with the owner's execute bit set; std::filesystem::status
    // follows symlinks. Group or other execute bits alone do not count, and any lookup error
    // simply moves on to the next directory.
    if (!ec && std::filesystem::is_regular_file(st) &&
        (st.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none)
      return true;
  }
  return false;
}

}  // namespace

void register_system(http::Router& router, app::Context& ctx) {
  router.get("/api/app-info", [&ctx](Request&) {
    Json state = app_state(ctx.store);
    // The chat model id is read from this record's "chat" member and is empty when the record is
    // missing.
    auto roles = ctx.store.get(kApp, "roles");
    std::string locale;
    // The locale stays empty when no agent settings are stored.
    if (auto s = ctx.store.get("settings", "agent"))
      locale = s->data.value("locale", std::string());
    return http::ok_response({
        {"version", ctx.config.version},
        {"needs_setup", !state.value("setup_done", false)},
        {"needs_onboarding", !state.value("onboarding_done", false)},
        {"update_available", false},
        {"workspace", ctx.config.workspace_dir.string()},
        {"notes_dir", (ctx.config.data_dir / "notes").string()},
        {"skill_outputs_dir", (ctx.config.data_dir / "skill-outputs").string()},
        {"chat_model_id", roles ? roles->data.value("chat", std::string()) : std::string()},
        {"locale", locale},
    });
  });
  router.post("/api/setup/complete", [&ctx](Request&) {
    set_flag(ctx.store, "setup_done");
    return http::ok_response();
  });
  router.post("/api/onboarding/complete", [&ctx](Request&) {
    set_flag(ctx.store, "onboarding_done");
    return http::ok_response();
  });
  router.get("/api/cli-status", [](Request&) {
    // Each flag is true only when an executable of that name is found on PATH.
    return http::ok_response({{"codex", on_path("codex")}, {"claude_code", on_path("claude")}});
  });
  router.post("/api/service/restart", [&ctx](Request&) {
    Response res = http::ok_response({{"restarting", true}, {"dev_link", false}});
    // The restart is attached to after_send, so the client gets this answer before the service
    // restarts.
    res.after_send = ctx.restart_service;
    return res;
  });
}

util::Lang request_lang(const Request& req) {
  // The language is taken from the Accept-Language header alone.
  return util::lang_of_header(req.header("accept-language"));
}

std::optional<std::string> string_member(const Json& body, const char* name) {
  auto it = body.find(name);
  // A missing member and a non-string member both give nullopt. An empty string is still returned
  // as a value, so callers that need text must check for emptiness themselves.
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void settle(const std::function<void(Response)>& answer, const std::function<void()>& work) {
  // Only exceptions derived from std::exception are caught. Each one is logged to stderr and
  // answered with a generic 500 through the same callback.
  try {
    work();
  } catch (const std::exception& e) {
    std::cerr << "korvel-devgateway: a request failed after the model answered: " << e.what()
              << "\n";
    answer(http::error_response(500, "internal error"));
  }
}

}  // namespace korvel::routes
