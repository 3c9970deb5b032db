// Projects: one per local-project connection, with its linked work.
#include <chrono>

#include "app/workers.h"
#include "projects/book.h"
#include "routes/routes.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

// git log answers in milliseconds; a folder on a stalled network disk must
// not hold a request longer than this.
constexpr std::chrono::milliseconds kGitTimeout{2000};

// The id is cut to 60 characters, so a long path parameter does not swell the message.
Response no_project(const std::string& id) {
  return http::error_response(404, "no project with id \"" + util::shorten(id, 60) + "\"");
}

}  // namespace

void register_projects(http::Router& router, app::Context& ctx) {
  auto& store = ctx.store;

  router.get("/api/projects", [&store](Request&) {
    return http::ok_response({{"projects", projects::project_list(store)}});
  });

  // project-list and project-todos {project_id}: what the agent reads of the projects.
  ctx.skill_runners.add("project-list", [&store](const Json&) {
    skills::RunResult r;
    Json projects = projects::project_list(store);
    // Example summary: "3 projects".
    r.summary = std::to_string(projects.size()) + " projects";
    r.data = {{"projects", std::move(projects)}};
    return r;
  });
  ctx.skill_runners.add("project-todos", [&store](const Json& args) {
    const std::string id = string_member(args, "project_id").value_or("");
    // An empty id skips the lookup and fails with the same message as an unknown id, which points
    // the agent to project-list.
    auto project = id.empty() ? std::nullopt : projects::find_project(store, id);
    if (!project)
      return skills::RunResult::failure("no project with id \"" + util::shorten(id, 60) +
                                        "\" (project-list names them)");
    skills::RunResult r;
    // Only the to-dos of the project's linked records are returned.
    Json todos = projects::linked_records(store, *project).todos;
    r.summary = std::to_string(todos.size()) + " to-dos of " + project->label;
    r.data = {{"project", project->label}, {"todos", std::move(todos)}};
    return r;
  });

  router.post("/api/projects/reorder", [&store](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto order = body.value.find("order");
    if (order == body.value.end() || !order->is_array())
      return http::error_response(400, "order must be a list of project ids");
    std::vector<std::string> ids;
    for (const auto& id : *order) {
      // Every element must be a string; the first one that is not aborts before anything is
      // reordered.
      if (!id.is_string()) return http::error_response(400, "order must hold ids (texts)");
      ids.push_back(id.get<std::string>());
    }
    projects::reorder_projects(store, ids);
    // Replies with the list after reordering, so the caller needs no second request.
    return http::ok_response({{"projects", projects::project_list(store)}});
  });

  // Reading the commits starts a git process: done on a worker.
  router.get_slow("/api/projects/{id}", [](Request& req) {
    // Runs on a worker, so it reads through the worker's reader instead of ctx.store.
    const store::Store& reader = app::Workers::reader();
    const std::string id = req.params["id"];
    auto project = projects::find_project(reader, id);
    if (!project) return no_project(id);
    // A project without a path gets an empty GitLog, and no git process is started.
    const auto log =
        project->path.empty()
            ? projects::GitLog{}
            : projects::read_git_log(project->path, projects::kCommitCount, kGitTimeout);
    return http::ok_response({{"project", projects::project_detail(reader, *project, log)}});
  });

  // The overview is the chat model's when one holds the role and answers,
  // else the stand-in's (generated_by tells which).
  router.add_deferred(
      "POST", "/api/projects/{id}/summary",
      [&ctx](Request& req, std::function<void(Response)> answer) {
        const std::string id = req.params["id"];
        auto project = projects::find_project(ctx.store, id);
        if (!project) return answer(no_project(id));
        // The log is read once before the model is asked, so the question and the saved summary
        // use the same commits.
        const auto log =
            project->path.empty()
                ? projects::GitLog{}
                : projects::read_git_log(project->path, projects::kCommitCount, kGitTimeout);
        // Captures id, log and answer by value because it runs later, from the model's callback;
        // settle answers 500 if the work throws.
        auto complete = [&ctx, id, log, answer](std::optional<std::string> overview) {
          settle(answer, [&] {
            // The project may have been removed while the model thought.
            auto still = projects::find_project(ctx.store, id);
            if (!still) return answer(no_project(id));
            // overview is nullopt when no model holds the chat role, the ask fails or no overview
            // can be read from the reply.
            Json detail = projects::save_summary(ctx.store, *still, log, overview);
            // Broadcast so that other open clients refresh the project.
            ctx.hub.broadcast(
                {{"type", "agent_event"},
                 {"event", {{"type", "project_summary_updated"}, {"project_connection_id", id}}}});
            answer(http::ok_response({{"project", detail}}));
          });
        };
        // With no chat model the reply is given at once, without asking.
        if (!ctx.engine.model_for("chat")) return complete(std::nullopt);
        ctx.engine.ask("chat", projects::summary_instruction(),
                       projects::summary_question(ctx.store, *project, log),
                       [complete](std::optional<std::string> reply) {
                         // A failed ask (nullopt reply) takes the same path as having no model.
                         complete(reply ? projects::read_overview(*reply) : std::nullopt);
                       });
      });
}

}  // namespace korvel::routes
