// To-dos: the list, the keep-in-mind note, project links, attached files,
// hand-over to the agent, and the skills "todo-list", "todo-add",
// "todo-done", "todo-edit" and "todo-delete" that the interface and the agent run.
#include <memory>

#include "routes/routes.h"
#include "tasks/record.h"
#include "todos/attachments.h"
#include "todos/todo_fields.h"
#include "todos/todo_store.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

namespace fs = std::filesystem;
using skills::RunResult;

constexpr const char* kConnections = "connections";

// Shared state for every route and skill in this file. register_todos makes one instance, and each
// handler lambda holds it through a shared_ptr, so it lives as long as the longest-held handler.
// ctx is a reference, so the Context must outlive all of them.
struct Todos {
  app::Context& ctx;
  todos::TodoStore store;
  todos::AttachmentFolder files;

  explicit Todos(app::Context& c)
      : ctx(c), store(c.store), files(c.config.data_dir / "todo-attachments") {}
};

// The to-do named by the path, or the answer to send instead.
struct Found {
  Json todo;
  std::optional<Response> failure;
};
// Checks the id as a path segment before touching the store: a malformed id gives 400 and an
// unknown one 404. The id in the 404 message is cut to 60 characters.
Found todo_from_path(Todos& t, const std::string& id) {
  if (!todos::safe_path_segment(id)) return {{}, http::error_response(400, "invalid to-do id")};
  auto todo = t.store.find(id);
  if (!todo) return {{}, http::error_response(404, "to-do not found: " + util::shorten(id, 60))};
  return {std::move(*todo), std::nullopt};
}

// A skill's to-do from its `id` argument, or the failed run.
struct FoundForSkill {
  Json todo;
  std::optional<RunResult> failure;
};
// Non-object args, a missing id and an empty id all give the same failure. Any other id is looked
// up exactly as given.
FoundForSkill todo_from_args(Todos& t, const Json& args) {
  auto id = args.is_object() ? string_member(args, "id") : std::nullopt;
  if (!id || id->empty()) return {{}, RunResult::failure("id must be given (the to-do's id)")};
  auto todo = t.store.find(*id);
  if (!todo) return {{}, RunResult::failure("no to-do with id \"" + util::shorten(*id, 60) + "\"")};
  return {std::move(*todo), std::nullopt};
}

// A text member of a record written by another part; "" when absent or of another type.
std::string text_at(const Json& record, const char* name) {
  if (!record.is_object()) return "";
  auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Builds the successful result; failures go through RunResult::failure instead.
RunResult done_run(std::string summary, Json data) {
  RunResult r;
  r.summary = std::move(summary);
  r.data = std::move(data);
  return r;
}

// Gives the to-do's text cut to 60 characters, in double quotes; a to-do without text gives a pair
// of empty quotes.
std::string quoted(const Json& todo) {
  return "\"" + util::shorten(todo.value("text", std::string()), 60) + "\"";
}

// A connection record by its id: the record's key, else its `id` member.
std::optional<Json> find_connection(store::Store& store, const std::string& id) {
  // The key lookup comes first, and only object data counts. The key is copied into `id` when that
  // member is absent, so callers can always read the id from the returned record.
  if (auto r = store.get(kConnections, id); r && r->data.is_object()) {
    Json c = r->data;
    if (!c.contains("id")) c["id"] = r->id;
    return c;
  }
  // The fallback scan returns the first record, in list order, whose own `id` member matches.
  for (const auto& r : store.list(kConnections)) {
    if (text_at(r.data, "id") == id) return r.data;
  }
  return std::nullopt;
}

// Returns the first non-empty text among label, name and path. It falls back to the id, and gives
// "" when there is none.
std::string connection_label(const Json& connection) {
  for (const char* name : {"label", "name", "path"}) {
    if (connection.contains(name) && connection[name].is_string() &&
        !connection[name].get<std::string>().empty())
      return connection[name].get<std::string>();
  }
  return text_at(connection, "id");
}

Json task_of(const store::Record& r) { return tasks::full_task(r); }

// Any status other than rejected or cancelled counts as live, a missing status ("") included.
bool task_is_live(const Json& task) {
  const std::string status = text_at(task, "status");
  return status != "rejected" && status != "cancelled";
}

// The live agent task already made from this to-do, if any.
std::optional<Json> linked_task(store::Store& store, const Json& todo) {
  const std::string id = todo["id"].get<std::string>();
  // The stored agent_task_id is tried first. If that task is gone or no longer live, every agent
  // task is scanned for one whose source names this to-do, so a stale link never hides a live
  // task.
  if (todo.contains("agent_task_id") && todo["agent_task_id"].is_string()) {
    auto r = store.get(kAgentTasks, todo["agent_task_id"].get<std::string>());
    if (r && task_is_live(r->data)) return task_of(*r);
  }
  for (const auto& r : store.list(kAgentTasks)) {
    const Json source = r.data.contains("source") ? r.data["source"] : Json();
    if (text_at(source, "todo_id") == id && task_is_live(r.data)) return task_of(r);
  }
  return std::nullopt;
}

// Builds the hand-over text. For example, text "Fix login" with due "Friday" gives "To-do: Fix
// login\n\nDue: Friday". Repeats is joined with a single newline so it sits right under Due, and
// each attachment adds a "- path" line.
std::string task_description(const Json& todo) {
  std::string text = "To-do: " + todo["text"].get<std::string>();
  const std::string note = todo.value("note", std::string());
  if (!note.empty()) text += "\n\nNote:\n" + note;
  const std::string due = todo.value("due", std::string());
  if (!due.empty()) text += "\n\nDue: " + due;
  const std::string recur = todo.value("recur", std::string());
  if (!recur.empty()) text += "\nRepeats: " + recur;
  if (!todo["attachments"].empty()) {
    text += "\n\nAttached files:";
    for (const auto& a : todo["attachments"]) text += "\n- " + a.value("path", std::string());
  }
  return text;
}

void add_routes(http::Router& router, const std::shared_ptr<Todos>& t) {
  router.get("/api/todos", [t](Request&) {
    return http::ok_response({{"items", t->store.list()}});
  });

  router.get("/api/todos/focus-note", [t](Request&) {
    return http::ok_response({{"note", t->store.focus_note()}});
  });

  // The body must be a JSON object whose note is a text; an empty text is accepted. The answer
  // echoes the stored note, not the request.
  router.post("/api/todos/focus-note", [t](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto note = body.value.find("note");
    if (note == body.value.end() || !note->is_string())
      return http::error_response(400, "note must be a text");
    t->store.set_focus_note(note->get<std::string>());
    return http::ok_response({{"note", t->store.focus_note()}});
  });

  router.post("/api/todos/{id}/project-link", [t](Request& req) {
    auto found = todo_from_path(*t, req.params["id"]);
    if (found.failure) return *found.failure;
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto member = body.value.find("project_connection_id");
    // A missing member is a 400; only an explicit null or "" unlinks.
    if (member == body.value.end() || !(member->is_null() || member->is_string()))
      return http::error_response(
          400, "project_connection_id must be a connection id, or null to unlink");
    Json todo = std::move(found.todo);
    // Unlinking drops both fields so no label is left naming a project that is no longer linked.
    if (member->is_null() || member->get<std::string>().empty()) {
      todo.erase("project_connection_id");
      todo.erase("project_label");
    } else {
      const std::string cid = member->get<std::string>();
      auto connection = find_connection(t->ctx.store, cid);
      // Only a connection whose provider is local_project can be linked; any other kind answers
      // 404 like an unknown id.
      if (!connection || text_at(*connection, "provider") != "local_project")
        return http::error_response(
            404, "no local project connection with id \"" + util::shorten(cid, 60) + "\"");
      todo["project_connection_id"] = cid;
      // The label is stored as text when the link is made; the to-do does not look the connection
      // up again.
      todo["project_label"] = connection_label(*connection);
    }
    return http::ok_response({{"item", t->store.save(todo)}});
  });

  router.post("/api/todos/{id}/attachments", [t](Request& req) {
    auto found = todo_from_path(*t, req.params["id"]);
    if (found.failure) return *found.failure;
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    Json todo = std::move(found.todo);
    // Only sizes stored as unsigned numbers are summed. The current count and byte total go to
    // read_uploads with the new files.
    std::size_t held_bytes = 0;
    for (const auto& a : todo["attachments"]) {
      if (a.contains("size") && a["size"].is_number_unsigned())
        held_bytes += a["size"].get<std::size_t>();
    }
    auto uploads = todos::read_uploads(body.value.value("files", Json()),
                                       todo["attachments"].size(), held_bytes);
    if (uploads.error) return http::error_response(uploads.error->status, uploads.error->message);

    const std::string todo_id = todo["id"].get<std::string>();
    std::vector<fs::path> written;
    // Removes only the files written by this request; files attached earlier are never touched.
    auto undo = [&] {
      for (const auto& f : written) t->files.remove_file(todo_id, f);
    };
    // Each upload gets a fresh att- id. The first failed write removes this request's earlier
    // files and answers 500 before the record is saved.
    for (auto& file : uploads.files) {
      const std::string attachment_id = util::make_id("att-");
      std::string error;
      auto path = t->files.write(todo_id, attachment_id, file.filename, file.bytes, error);
      if (!path) {
        undo();
        return http::error_response(500, "the file could not be stored: " + error);
      }
      written.push_back(*path);
      todo["attachments"].push_back({{"id", attachment_id},
                                     {"filename", file.filename},
                                     {"path", path->string()},
                                     {"mimeType", file.mime_type},
                                     {"size", file.bytes.size()}});
    }
    // If saving throws, the new files are removed and the exception goes on up.
    try {
      return http::ok_response({{"item", t->store.save(todo)}});
    } catch (...) {
      undo();  // no file is kept that no to-do names
      throw;
    }
  });

  router.del("/api/todos/{id}/attachments/{attachment}", [t](Request& req) {
    const std::string attachment_id = req.params["attachment"];
    // The attachment id is checked before the to-do is looked up, so a malformed id is a 400 even
    // for an unknown to-do.
    if (!todos::safe_path_segment(attachment_id))
      return http::error_response(400, "invalid attachment id");
    auto found = todo_from_path(*t, req.params["id"]);
    if (found.failure) return *found.failure;
    Json todo = std::move(found.todo);
    Json kept = Json::array();
    std::optional<Json> removed;
    for (const auto& a : todo["attachments"]) {
      // Only the first attachment with the id is removed; any duplicates stay in the list.
      if (!removed && a.value("id", std::string()) == attachment_id) {
        removed = a;
      } else {
        kept.push_back(a);
      }
    }
    if (!removed) return http::error_response(404, "the to-do has no attachment " + attachment_id);
    todo["attachments"] = kept;
    // The record is saved before the file is removed. If the save throws, the file stays and the
    // record still names it.
    Json item = t->store.save(todo);
    t->files.remove_file(todo["id"].get<std::string>(), removed->value("path", std::string()));
    return http::ok_response({{"item", item}});
  });

  router.post("/api/todos/{id}/agent-task", [t](Request& req) {
    auto found = todo_from_path(*t, req.params["id"]);
    if (found.failure) return *found.failure;
    Json todo = std::move(found.todo);
    store::Store& store = t->ctx.store;
    // Re-running this is harmless: a live linked task is returned with created false. The to-do is
    // re-saved only when its link differs, for example when the task was found by the scan.
    if (auto existing = linked_task(store, todo)) {
      if (todo.value("agent_task_id", std::string()) != (*existing)["id"]) {
        todo["agent_task_id"] = (*existing)["id"];
        todo = t->store.save(todo);
      }
      return http::ok_response({{"task", *existing}, {"item", todo}, {"created", false}});
    }
    const std::string task_id = util::make_id("task-");
    const std::string project_id = todo.value("project_connection_id", std::string());
    Json source{{"type", "todo"}, {"todo_id", todo["id"]}};
    if (!project_id.empty()) source["project_connection_id"] = project_id;
    tasks::NewTask fields;
    fields.title = util::shorten(todo["text"].get<std::string>(), 80);
    // A linked project makes it an implementation task; without one it is "other". The title is
    // the to-do's text cut to 80 characters.
    fields.type = project_id.empty() ? "other" : "implementation";
    fields.description = task_description(todo);
    fields.project = todo.value("project_label", std::string());
    fields.source = source;
    Json task = tasks::new_task(task_id, fields);
    Json item;
    // The task and the to-do's link to it are written inside one store.transaction call. The
    // broadcast follows, only after both writes.
    store.transaction([&] {
      task = task_of(store.put(kAgentTasks, task_id, task));
      todo["agent_task_id"] = task_id;
      item = t->store.save(todo);
    });
    t->ctx.hub.broadcast(
        {{"type", "agent_event"}, {"event", {{"type", "task_created"}, {"task", task}}}});
    return http::ok_response({{"task", task}, {"item", item}, {"created", true}});
  });
}

// A to-do as a listing shows it to the agent.
Json listed_todo(const Json& todo) {
  // Each field is a text, "" when absent. The project appears only when the to-do has a non-empty
  // label.
  Json out = {{"id", todo.value("id", "")}, {"text", text_at(todo, "text")},
              {"status", text_at(todo, "status")}, {"due", text_at(todo, "due")},
              {"recur", text_at(todo, "recur")}};
  if (!text_at(todo, "project_label").empty()) out["project"] = text_at(todo, "project_label");
  return out;
}

void add_skills(skills::Runners& runners, const std::shared_ptr<Todos>& t) {
  // todo-list {query?, include_done?}: the open to-dos (all with include_done),
  // those whose text holds the query when one is given.
  runners.add("todo-list", [t](const Json& args) {
    // Any argument other than query and include_done fails, and the message names it.
    for (const auto& [name, _] : args.items()) {
      if (name != "query" && name != "include_done")
        return RunResult::failure("unknown field \"" + util::shorten(name, 60) + "\"");
    }
    // With no query the search string is "". find("") matches at 0 in every text, so every to-do
    // passes this filter.
    const std::string query = util::ascii_lower(string_member(args, "query").value_or(""));
    // Only the value true counts; any other value leaves done to-dos out.
    const bool all = args.contains("include_done") && args["include_done"] == true;
    Json items = Json::array();
    for (const auto& todo : t->store.list()) {
      if (!all && text_at(todo, "status") == "done") continue;
      if (util::ascii_lower(text_at(todo, "text")).find(query) == std::string::npos) continue;
      items.push_back(listed_todo(todo));
    }
    // The summary is the count, for example "3 to-dos".
    return done_run(std::to_string(items.size()) + " to-dos", {{"items", items}});
  });

  runners.add("todo-add", [t](const Json& args) {
    // new_todo checks the arguments; its error text becomes the failure message.
    auto todo = todos::new_todo(args, util::make_id("todo-"), t->ctx.clock.now());
    if (!todo) return RunResult::failure(todo.error);
    Json item = t->store.save(*todo.value);
    return done_run("Added the to-do " + quoted(item), {{"item", item}});
  });

  runners.add("todo-edit", [t](const Json& args) {
    auto found = todo_from_args(*t, args);
    if (found.failure) return *found.failure;
    auto todo = todos::edited_todo(found.todo, args, t->ctx.clock.now());
    if (!todo) return RunResult::failure(todo.error);
    Json item = t->store.save(*todo.value);
    return done_run("Changed the to-do " + quoted(item), {{"item", item}});
  });

  runners.add("todo-done", [t](const Json& args) {
    auto found = todo_from_args(*t, args);
    if (found.failure) return *found.failure;
    auto done = todos::completed_todo(found.todo, util::make_id("todo-"), t->ctx.clock.now());
    if (!done) return RunResult::failure(done.error);
    Json data;
    t->ctx.store.transaction([&] {
      if (done.value->done_copy) data["done"] = t->store.save(*done.value->done_copy);
      data["item"] = t->store.save(done.value->todo);
    });
    const Json& item = data["item"];
    // With a done copy the to-do itself stays in the list under its new due, which the summary
    // reports; without one it says only "Done:".
    if (!data.contains("done")) return done_run("Done: " + quoted(item), data);
    return done_run(
        "Done: " + quoted(item) + "; it comes back on " + item["due"].get<std::string>(), data);
  });

  runners.add("todo-delete", [t](const Json& args) {
    auto found = todo_from_args(*t, args);
    if (found.failure) return *found.failure;
    // The record is removed before its attachment folder. The result carries only the id.
    const std::string id = found.todo["id"].get<std::string>();
    t->store.remove(id);
    t->files.remove_todo(id);
    return done_run("Deleted the to-do " + quoted(found.todo), {{"id", id}});
  });
}

}  // namespace

void register_todos(http::Router& router, app::Context& ctx) {
  auto t = std::make_shared<Todos>(ctx);
  add_routes(router, t);
  add_skills(ctx.skill_runners, t);
}

}  // namespace korvel::routes
