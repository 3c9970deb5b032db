// Route modules. Each registers its handlers on the router; adding an
// endpoint is a few lines in the module that owns its records.
#pragma once

#include <optional>
#include <string>

#include "app/context.h"
#include "http/router.h"
#include "util/lang.h"

namespace korvel::routes {

using http::Json;
using http::Request;
using http::Response;

void register_system(http::Router& router, app::Context& ctx);
void register_threads(http::Router& router, app::Context& ctx);
void register_models(http::Router& router, app::Context& ctx);
void register_settings(http::Router& router, app::Context& ctx);
void register_grow(http::Router& router, app::Context& ctx);
void register_agent_work(http::Router& router, app::Context& ctx);
void register_desktop(http::Router& router, app::Context& ctx);
// Each of these also adds its built-in skills to ctx.skill_runners; the skills
// module comes last and serves POST /api/skill/{id} for all of them.
void register_todos(http::Router& router, app::Context& ctx);
void register_memos(http::Router& router, app::Context& ctx);
void register_diary(http::Router& router, app::Context& ctx);
void register_schedules(http::Router& router, app::Context& ctx);
// Agent tasks, the morning briefing and discussions; runs go through ctx.jobs.
void register_tasks(http::Router& router, app::Context& ctx);
// Runner jobs: records, terminal snapshots, input, resize, cancel.
void register_runner_jobs(http::Router& router, app::Context& ctx);
// Connections: local projects, outside services, chat channels.
void register_connections(http::Router& router, app::Context& ctx);
// Projects built from local-project connections.
void register_projects(http::Router& router, app::Context& ctx);
// Remote access: access information, the tunnel, prevent-sleep.
void register_access(http::Router& router, app::Context& ctx);
// Data export and import.
void register_backup(http::Router& router, app::Context& ctx);
void register_skills(http::Router& router, app::Context& ctx);
void register_test_hooks(http::Router& router, app::Context& ctx);

// Puts the model registry and role defaults in place when the store has none.
void seed_models(store::Store& store);

// The interface's language of a request, from its Accept-Language header.
util::Lang request_lang(const Request& req);

// A string member of a request body; nothing when absent or not a string.
std::optional<std::string> string_member(const Json& body, const char* name);

// Runs the rest of a deferred handler (called back from a model's answer):
// a failure answers 500 instead of leaving the callback.
void settle(const std::function<void(Response)>& answer, const std::function<void()>& work);

// Agent tasks (proposal drafts made from conversations, later the task board).
inline constexpr const char* kAgentTasks = "agent-tasks";

// Threads of outside chat channels shown by the stand-in (put in place by a test hook).
inline constexpr const char* kExternalThreads = "external_threads";
// Record id of an outside thread in that collection.
std::string external_key(const std::string& channel, const std::string& id);

}  // namespace korvel::routes
