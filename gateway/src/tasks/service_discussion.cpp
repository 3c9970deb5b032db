// A task's discussion: the messages, and a new message with its attachments
// answered by the scripted agent.
#include <iostream>

#include "tasks/discussion.h"
#include "tasks/record.h"
#include "tasks/service.h"
#include "util/text.h"

namespace korvel::tasks {

namespace {

constexpr const char* kTasks = "agent-tasks";

// What one message may carry.
constexpr std::size_t kMaxFiles = 10;
// These caps are passed to read_uploads with zero files and zero bytes already held, so they apply
// to this one message alone and not to the task's earlier messages.
const todos::AttachmentLimits kMessageLimits{10u * 1024 * 1024, 25u * 1024 * 1024, kMaxFiles};

// Returns only each record's data, in the store's default list order for the task's discussion
// collection.
Json messages_of(store::Store& store, const std::string& task_id) {
  Json list = Json::array();
  for (const auto& r : store.list(discussion_collection(task_id))) list.push_back(r.data);
  return list;
}

}  // namespace

// The task must exist before its discussion is read; an unknown id gives 404 even if stray
// messages are stored under it.
Outcome Service::discussion(const std::string& id) const {
  if (!find(id)) return Outcome::fail(404, "unknown task " + id);
  return Outcome::ok({{"messages", messages_of(ctx_.store, id)}});
}

Outcome Service::discuss(Json task, const Json& body) {
  const std::string id = text_of(task, "id");
  auto it = body.find("message");
  // An absent or null message is allowed, because a message may consist of attachments alone; any
  // other non-text type is refused.
  if (it != body.end() && !it->is_null() && !it->is_string()) {
    return Outcome::fail(400, "message must be a text");
  }
  std::string message =
      it != body.end() && it->is_string() ? util::trim(it->get<std::string>()) : "";
  Json uploads = Json::array();
  // Both "files" and "images" go into one upload list, so the count and size caps cover the two
  // lists together.
  for (const char* list : {"files", "images"}) {
    auto l = body.find(list);
    if (l == body.end() || l->is_null()) continue;
    if (!l->is_array()) return Outcome::fail(400, std::string(list) + " must be a list");
    for (const auto& f : *l) uploads.push_back(f);
  }
  // The count is checked here, before any payload is decoded, so an overlong list fails with 413
  // cheaply.
  if (uploads.size() > kMaxFiles) {
    return Outcome::fail(413, "a message takes at most " + std::to_string(kMaxFiles) + " files");
  }
  todos::UploadCheck check;
  // read_uploads refuses an empty list, so it is called only when something was uploaded.
  if (!uploads.empty()) check = todos::read_uploads(uploads, 0, 0, kMessageLimits);
  if (check.error) return Outcome::fail(check.error->status, check.error->message);
  if (message.empty() && check.files.empty()) return Outcome::fail(400, "the message is empty");
  if (message.empty()) message = kAttachmentOnly;
  // The task id becomes a folder name, so it is checked only when files would actually be written.
  if (!check.files.empty() && !todos::safe_path_segment(id)) {
    return Outcome::fail(400, "files cannot be kept for this task id");
  }

  // Files first, so a message never names a file that is not there.
  Json attachments = Json::array();
  std::vector<std::string> names;
  std::vector<std::filesystem::path> written;
  for (const auto& f : check.files) {
    const std::string attachment_id = util::make_id("att-");
    std::string error;
    auto path = files_.write(id, attachment_id, f.filename, f.bytes, error);
    if (!path) {
      // If one write fails, the files already written for this message are removed, so no orphans
      // remain.
      for (const auto& p : written) files_.remove_file(id, p);
      return Outcome::fail(500, "the attachment could not be kept: " + error);
    }
    written.push_back(*path);
    names.push_back(f.filename);
    attachments.push_back({{"id", attachment_id},
                           {"filename", f.filename},
                           {"mimeType", f.mime_type},
                           {"size", f.bytes.size()},
                           {"path", path->string()}});
  }

  Answer answer = scripted_answer(task, message, names);
  const std::string now = iso_utc(ctx_.clock.now());
  const std::string previous = text_of(task, "status");
  // scripted_answer may move the task. The JSON comparison decides whether the task record is
  // stored again.
  const bool changed = answer.task != task;
  Json saved = task;
  // Both messages and any task change commit together. If the transaction throws, the written
  // files are removed and the exception propagates.
  try {
    ctx_.store.transaction([&] {
      const std::string user_id = util::make_id("msg-");
      ctx_.store.put(
          discussion_collection(id), user_id,
          discussion_message(user_id, id, "user", user_content(message, names), now, attachments));
      const std::string reply_id = util::make_id("msg-");
      ctx_.store.put(discussion_collection(id), reply_id,
                     discussion_message(reply_id, id, "assistant", answer.reply, now));
      if (changed) {
        Json stored = answer.task;
        stored.erase("created_at");
        stored.erase("updated_at");
        saved = full_task(ctx_.store.put(kTasks, id, stored));
      }
    });
  } catch (...) {
    for (const auto& p : written) files_.remove_file(id, p);
    throw;
  }
  // The update is broadcast even when the task did not change; in that case the task is the one
  // passed in.
  ctx_.hub.broadcast(
      {{"type", "agent_event"},
       {"event", {{"type", "task_updated"}, {"task", saved}, {"previous_task_status", previous}}}});
  // The message list is read again after the commit, so the reply carries both new messages.
  return Outcome::ok(
      {{"reply", answer.reply}, {"task", saved}, {"messages", messages_of(ctx_.store, id)}});
}

}  // namespace korvel::tasks
