/*
 * Carries out the task API: listing and reading tasks from the store, applying actions, and
 * keeping each task in step with its runner job. act looks the task up, asks plan whether the
 * action is allowed in the task's status, and hands a copy to one handler. Each handler that
 * changes the task ends in save, which stores it without its times and broadcasts task_updated
 * with the previous status. Job events arrive through the listener installed by listen_to_jobs and
 * go to on_job_event, which reads the terminal buffer and lets task_after_job_event decide the new
 * state.
 */
#include "tasks/service.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <iostream>

#include "tasks/actions.h"
#include "tasks/control_text.h"
#include "tasks/discussion.h"
#include "tasks/lifecycle.h"
#include "tasks/record.h"
#include "tasks/run_options.h"
#include "util/text.h"

namespace korvel::tasks {

namespace {

constexpr const char* kTasks = "agent-tasks";
constexpr const char* kConnections = "connections";

// The store keeps its own created_at and updated_at, and full_task adds them back on read, so they
// are dropped before writing.
Json stored_form(Json task) {
  task.erase("created_at");
  task.erase("updated_at");
  return task;
}

// A connection's label wins over its name; when both are missing the result is "".
std::string connection_name(const Json& c) {
  std::string name = text_of(c, "label");
  if (name.empty()) name = text_of(c, "name");
  return name;
}

// The top-level path wins; meta.path is the fallback.
std::string connection_path(const Json& c) {
  std::string path = text_of(c, "path");
  if (path.empty() && c.contains("meta")) path = text_of(c["meta"], "path");
  return path;
}

// The optional `note` of a status change; false when it is not a text.
bool read_note(const Json& body, std::string& note) {
  auto it = body.find("note");
  // An absent or null note is accepted and leaves the note empty; a text note is trimmed.
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  note = util::trim(it->get<std::string>());
  return true;
}

// A missing or non-object source is replaced with {} so callers can write into it.
Json& source_of(Json& task) {
  if (!task["source"].is_object()) task["source"] = Json::object();
  return task["source"];
}

// Records the run's own branch and folder; a checkout of an earlier branch is
// forgotten when the branch changes.
void note_auto_run(Json& task, const Json& job) {
  auto a = auto_run_of(job);
  if (!a) return;
  Json& source = source_of(task);
  Json merged = source.contains("auto_run") && source["auto_run"].is_object() ? source["auto_run"]
                                                                              : Json::object();
  // When the run's branch changes, checked_out_at is dropped, so return_from_checkout refuses
  // until the new branch has been checked out.
  if (text_of(merged, "branch") != text_of(*a, "branch")) merged.erase("checked_out_at");
  merged["branch"] = (*a)["branch"];
  merged["worktree_path"] = (*a)["worktree_path"];
  source["auto_run"] = merged;
}

}  // namespace

// Attachment files live under task-attachments in the data folder; the timer runs on the shared io
// context.
Service::Service(app::Context& ctx)
    : ctx_(ctx), files_(ctx.config.data_dir / "task-attachments"), timer_(ctx.io) {}

Service::~Service() = default;

void Service::listen_to_jobs() {
  // The listener holds only a weak pointer, so events that arrive after the service is gone are
  // dropped. A handler that throws is logged rather than passed back to the runner. weak_from_this
  // needs the service to be owned by a shared_ptr at this call.
  std::weak_ptr<Service> weak = weak_from_this();
  ctx_.jobs.set_listener([weak](const Json& job, runner::Event event) {
    auto self = weak.lock();
    if (!self) return;
    try {
      self->on_job_event(job, event);
    } catch (const std::exception& e) {
      std::cerr << "korvel-devgateway: a job event could not move its task: " << e.what() << "\n";
    }
  });
}

Json Service::list() const {
  Json list = Json::array();
  for (const auto& r : ctx_.store.list(kTasks)) list.push_back(full_task(r));
  return list;
}

std::optional<Json> Service::find(const std::string& id) const {
  if (id.empty()) return std::nullopt;
  auto r = ctx_.store.get(kTasks, id);
  if (!r) return std::nullopt;
  return full_task(*r);
}

std::optional<Json> Service::connection(const std::string& id) const {
  auto r = ctx_.store.get(kConnections, id);
  if (!r || !r->data.is_object()) return std::nullopt;
  return r->data;
}

// The record returned by the store is read back through full_task, so the broadcast and the caller
// both see the stored times. The task must hold a text id, or get<std::string> throws.
Json Service::save(Json task, const std::string& previous_status) {
  const std::string id = task["id"].get<std::string>();
  Json saved = full_task(ctx_.store.put(kTasks, id, stored_form(std::move(task))));
  ctx_.hub.broadcast(
      {{"type", "agent_event"},
       {"event",
        {{"type", "task_updated"}, {"task", saved}, {"previous_task_status", previous_status}}}});
  return saved;
}

// Errors come in a fixed order: 400 for an unknown action name, 404 for an unknown task, and 409
// when plan refuses the action in the current status.
Outcome Service::act(const std::string& id, const std::string& name, const Json& body) {
  auto action = parse_action(name);
  if (!action) return Outcome::fail(400, "unknown action \"" + name + "\"");
  auto task = find(id);
  if (!task) return Outcome::fail(404, "unknown task " + id);
  const std::string status = text_of(*task, "status");
  const Step step = plan(*action, status);
  if (!step.allowed) return Outcome::fail(409, step.error);
  switch (*action) {
    case Action::update:
      return update(std::move(*task), body);
    case Action::run:
      return run(std::move(*task), body);
    case Action::finish_turn:
      return finish_turn(std::move(*task));
    case Action::checkout_auto_branch:
      return checkout(std::move(*task));
    case Action::return_from_auto_branch:
      return return_from_checkout(std::move(*task));
    case Action::discuss:
      return discuss(std::move(*task), body);
    case Action::continue_session:
      return continue_session(std::move(*task), body);
    // Every other action is a plain status change to the status plan chose.
    default:
      return change_status(std::move(*task), step.next_status, body);
  }
}

Outcome Service::change_status(Json task, const std::string& next, const Json& body) {
  std::string note;
  if (!read_note(body, note)) return Outcome::fail(400, "note must be a text");
  const std::string previous = text_of(task, "status");
  const std::string id = text_of(task, "id");
  if (next == "rejected") {
    // The run's worktree and branch go with the rejected result.
    ctx_.jobs.discard(task);
  } else if (next == "cancelled") {
    // A job event that follows the stop leaves the task alone, because task_after_job_event only
    // moves queued or running tasks.
    ctx_.jobs.stop_for_task(id);
  }
  task["status"] = next;
  // An empty note keeps any earlier note on the task.
  if (!note.empty()) task["note"] = note;
  return Outcome::ok({{"task", save(std::move(task), previous)}});
}

Outcome Service::update(Json task, const Json& body) {
  const std::string previous = text_of(task, "status");
  for (const char* name : {"title", "description", "type", "project"}) {
    auto it = body.find(name);
    if (it == body.end()) continue;
    if (!it->is_string()) return Outcome::fail(400, std::string(name) + " must be a text");
    // The description keeps its spacing; the other fields are trimmed, and title and type must not
    // end up empty.
    std::string value = std::string(name) == "description" ? it->get<std::string>()
                                                           : util::trim(it->get<std::string>());
    if ((std::string(name) == "title" || std::string(name) == "type") && value.empty()) {
      return Outcome::fail(400, std::string(name) + " must not be empty");
    }
    // Fields set before a failing one change only this copy, so an error saves nothing.
    task[name] = value;
  }
  if (auto it = body.find("project_connection_id"); it != body.end()) {
    Json& source = source_of(task);
    // Null or an empty text unlinks the project; a known connection id links it and copies the
    // connection's name into project.
    if (it->is_null() || (it->is_string() && it->get<std::string>().empty())) {
      source.erase("project_connection_id");
      // The name would otherwise link the task to the same project again.
      task["project"] = "";
    } else if (it->is_string()) {
      auto c = connection(it->get<std::string>());
      if (!c) return Outcome::fail(400, "unknown project connection " + it->get<std::string>());
      source["project_connection_id"] = it->get<std::string>();
      task["project"] = connection_name(*c);
    } else {
      return Outcome::fail(400, "project_connection_id must be a text or null");
    }
  }
  return Outcome::ok({{"task", save(std::move(task), previous)}});
}

Outcome Service::run(Json task, const Json& body) {
  auto check = read_run_options(body);
  if (!check.error.empty()) return Outcome::fail(400, check.error);
  const RunOptions& o = check.options;
  const std::string id = text_of(task, "id");
  const std::string previous = text_of(task, "status");
  // A run from review_required is a revision: it passes the previous job id, which also supplies
  // the folder when the request names none.
  const bool revision = previous == "review_required";
  const std::string previous_job = revision ? text_of(task, "runner_job") : "";
  const Json defaults = source_of(task).value("runner_defaults", Json::object());

  runner::RunSpec spec;
  spec.task_id = id;
  spec.provider = o.provider;
  // Task defaults apply only when no provider was requested and the default names a known one; its
  // model and effort come with it, and a requested model or effort still wins.
  if (spec.provider.empty() && known_provider(text_of(defaults, "provider"))) {
    spec.provider = text_of(defaults, "provider");
    spec.model = text_of(defaults, "model");
    spec.effort = text_of(defaults, "effort");
  }
  // claude-code is the final fallback.
  if (spec.provider.empty()) spec.provider = "claude-code";
  if (!o.model.empty()) spec.model = o.model;
  if (!o.effort.empty()) spec.effort = o.effort;

  const std::string linked = text_of(source_of(task), "project_connection_id");
  // Only connected local_project connections yield a folder, namely whatever path the connection
  // records, which may be empty.
  auto path_of_connection = [this](const std::string& cid, std::string& path) -> Outcome {
    auto c = connection(cid);
    if (!c || text_of(*c, "provider") != "local_project") {
      return Outcome::fail(400, "unknown project connection " + cid);
    }
    if (text_of(*c, "status") != "connected") {
      return Outcome::fail(400, "the project \"" + connection_name(*c) + "\" is not connected");
    }
    path = connection_path(*c);
    return Outcome::ok({});
  };
  // The folder is chosen by first match: the request's connection, then the request's path, then
  // the previous job's folder on a revision, then the task's linked connection.
  if (!o.connection_id.empty()) {
    if (auto r = path_of_connection(o.connection_id, spec.project_path); !r.good()) return r;
  } else if (!o.project_path.empty()) {
    spec.project_path = o.project_path;
  } else if (!previous_job.empty()) {
    if (auto job = ctx_.jobs.job(previous_job)) spec.project_path = text_of(*job, "project_path");
  }
  // The linked connection is also tried when an earlier choice gave an empty folder.
  if (spec.project_path.empty() && !linked.empty()) {
    if (auto r = path_of_connection(linked, spec.project_path); !r.good()) return r;
  }
  if (spec.project_path.empty()) {
    return Outcome::fail(400,
                         "choose where to run: connection_id or project_path (\"~\" for home)");
  }
  spec.previous_job = previous_job;
  // A revision with its own prompt sends only that prompt; otherwise the task prompt is built,
  // with the request's prompt as an extra instruction.
  spec.prompt = revision && !util::trim(o.prompt).empty() ? o.prompt : task_prompt(task, o.prompt);

  Outcome started = ctx_.jobs.start(spec);
  if (!started.good()) return started;
  Json job = started.body.value("job", Json::object());
  const std::string job_id = text_of(job, "id");
  if (job_id.empty()) return Outcome::fail(500, "the runner gave no job id");
  // The job may have moved on while it started; read it again.
  if (auto now = ctx_.jobs.job(job_id)) job = *now;

  const std::string job_status = text_of(job, "status");
  task["runner_job"] = job_id;
  // pending maps to queued; any other job status is shown as running until the check below.
  task["status"] = job_status == "pending" ? "queued" : "running";
  note_auto_run(task, job);
  Json saved = save(std::move(task), previous);
  // Events raised before runner_job was saved did not match the task, so an already ended job's
  // exit is replayed here, and the task is read again for the reply.
  if (job_status != "pending" && job_status != "running") {
    // Ended before the task learned of it: move the task on now.
    on_job_event(job, runner::Event::exited);
    if (auto t = find(id)) saved = *t;
  }
  return Outcome::ok({{"job", job}, {"task", saved}});
}

Outcome Service::finish_turn(Json task) {
  const std::string job_id = text_of(task, "runner_job");
  if (job_id.empty()) return Outcome::fail(409, "the task has no run whose result to take");
  const std::string previous = text_of(task, "status");
  // When the runner no longer knows the job, a stub holding only its id is used, so artifacts come
  // out empty and no auto_run is noted.
  Json job = ctx_.jobs.job(job_id).value_or(Json{{"id", job_id}});
  Outcome terminal = ctx_.jobs.terminal(job_id);
  // The terminal buffer, stripped of control sequences, becomes the summary; without a buffer, the
  // summary is a note saying so.
  if (terminal.good()) {
    const std::string buffer = text_of(terminal.body, "buffer");
    task["review_result"] = result_from_output(job, strip_control_sequences(buffer));
  } else {
    const std::string note = "The terminal output of this run is no longer available.";
    task["review_result"] = {{"summary", note}, {"artifacts", Json::array()}, {"note", note}};
  }
  task["status"] = "review_required";
  note_auto_run(task, job);
  return Outcome::ok({{"task", save(std::move(task), previous)}});
}

Outcome Service::checkout(Json task) {
  const Json& source = source_of(task);
  // auto_run is copied before the checkout call, so the branch check and the branch fallback in
  // the reply use the state from before this change.
  const Json auto_run = source.value("auto_run", Json::object());
  if (text_of(auto_run, "branch").empty()) {
    return Outcome::fail(409, "the task's run made no branch to check out");
  }
  Outcome out = ctx_.jobs.checkout_auto_branch(task);
  if (!out.good()) return out;
  const std::string previous = text_of(task, "status");
  Json& noted = source_of(task)["auto_run"];
  noted["checked_out_at"] = iso_utc(ctx_.clock.now());
  // A second check-in while already on the branch keeps the branch to go back to.
  const std::string left = out.body.value("previous_branch", std::string());
  if (left != text_of(auto_run, "branch")) noted["previous_branch"] = left;
  Json saved = save(std::move(task), previous);
  return Outcome::ok({{"task", saved},
                      {"branch", out.body.value("branch", text_of(auto_run, "branch"))},
                      {"project_path", out.body.value("project_path", std::string())},
                      {"previous_branch", out.body.value("previous_branch", std::string())}});
}

Outcome Service::return_from_checkout(Json task) {
  const Json auto_run = source_of(task).value("auto_run", Json::object());
  const std::string back = text_of(auto_run, "previous_branch");
  // A checkout time and a branch to go back to are both required; note_auto_run clears the time
  // when the run's branch changes.
  if (text_of(auto_run, "checked_out_at").empty() || back.empty()) {
    return Outcome::fail(409, "the project folder was not switched to the task's branch");
  }
  Outcome out = ctx_.jobs.return_from_auto_branch(task, back);
  if (!out.good()) return out;
  const std::string previous = text_of(task, "status");
  Json& noted = source_of(task)["auto_run"];
  // Both marks are cleared, so a second return is refused with 409.
  noted.erase("checked_out_at");
  noted.erase("previous_branch");
  Json saved = save(std::move(task), previous);
  return Outcome::ok({{"task", saved},
                      {"branch", back},
                      {"project_path", out.body.value("project_path", std::string())}});
}

Outcome Service::continue_session(Json task, const Json& body) {
  auto it = body.find("message");
  // The message must be a non-blank text, and it is sent trimmed.
  if (it == body.end() || !it->is_string() || util::trim(it->get<std::string>()).empty()) {
    return Outcome::fail(400, "message must be a text that is not blank");
  }
  const std::string message = util::trim(it->get<std::string>());
  const std::string job_id = text_of(task, "runner_job");
  // When there is no job, the terminal is dead or the input fails, the reply is still ok, with
  // continued false and the task unsaved.
  if (job_id.empty()) return Outcome::ok({{"continued", false}, {"task", task}});
  Outcome terminal = ctx_.jobs.terminal(job_id);
  if (!terminal.good() || !terminal.body.value("alive", false)) {
    return Outcome::ok({{"continued", false}, {"task", task}});
  }
  // Enter, as a terminal sends it.
  if (!ctx_.jobs.input(job_id, message + "\r").good()) {
    return Outcome::ok({{"continued", false}, {"task", task}});
  }
  const std::string id = text_of(task, "id");
  const std::string previous = text_of(task, "status");
  const std::string message_id = util::make_id("msg-");
  // Only a message that reached the terminal is recorded in the discussion, as a user message
  // without attachments.
  ctx_.store.put(discussion_collection(id), message_id,
                 discussion_message(message_id, id, "user", message, iso_utc(ctx_.clock.now())));
  // The task goes back to running, so the job's next ending event moves it to review again.
  task["status"] = "running";
  return Outcome::ok({{"continued", true}, {"task", save(std::move(task), previous)}});
}

void Service::on_job_event(const Json& job, runner::Event event) {
  // Jobs without a task id, or whose task is unknown, are ignored.
  std::string task_id = text_of(job, "task_id");
  auto task = find(task_id);
  if (!task) return;
  std::string output;
  // A start needs no output, so the terminal is read only for ending events; an unreadable
  // terminal leaves the output empty.
  if (event != runner::Event::started) {
    Outcome terminal = ctx_.jobs.terminal(text_of(job, "id"));
    if (terminal.good()) output = strip_control_sequences(text_of(terminal.body, "buffer"));
  }
  auto next = task_after_job_event(*task, job, event, output);
  if (!next) return;
  // Saved with the status from before the event, which the broadcast reports as
  // previous_task_status.
  save(std::move(*next), text_of(*task, "status"));
}

Outcome Service::remove(const std::string& id) {
  auto task = find(id);
  if (!task) return Outcome::fail(404, "unknown task " + id);
  // The run stops, and its worktree and branch go with the task.
  ctx_.jobs.discard(*task);
  // The task and its discussion are removed in one store transaction; the discard before it and
  // the file removal after it are outside it.
  ctx_.store.transaction([&] {
    ctx_.store.remove(kTasks, id);
    ctx_.store.clear(discussion_collection(id));
  });
  if (todos::safe_path_segment(id)) files_.remove_todo(id);
  // The broadcast carries the task as it was before removal.
  ctx_.hub.broadcast(
      {{"type", "agent_event"}, {"event", {{"type", "task_deleted"}, {"task", *task}}}});
  return Outcome::ok({});
}

}  // namespace korvel::tasks
