/*
 * Builds the stored records of a task's discussion and the scripted agent's reply to a user
 * message. scripted_answer reads the task's status and type and picks one of four replies:
 * attachments only, a run already started or done, a question turned into a proposal, or an
 * instruction appended to the proposal. The last two also return an edited copy of the task.
 * user_content and files_sentence both list attachment names: the first as stored lines, the
 * second inside the reply.
 */
#include "tasks/discussion.h"

#include "tasks/record.h"
#include "util/text.h"

namespace korvel::tasks {

namespace {

// Statuses in which the run has not started, so the proposal can still be edited; any other
// status, including an unknown one, counts as started.
bool before_run(const std::string& status) {
  return status == "draft" || status == "approval_required" || status == "queued" ||
         status == "blocked";
}

// The first line, trimmed; the whole text when there is no line feed, so "Fix login\nmore" gives
// "Fix login".
std::string first_line(const std::string& text) {
  const auto end = text.find('\n');
  return util::trim(end == std::string::npos ? text : text.substr(0, end));
}

std::string files_sentence(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
  return " I have the attached " + std::string(names.size() == 1 ? "file" : "files") + ": " + list +
         ".";
}

}  // namespace

std::string discussion_collection(const std::string& task_id) {
  return "agent-task-discussion/" + task_id;
}

Json discussion_message(const std::string& id, const std::string& task_id, const std::string& role,
                        const std::string& content, const std::string& created_at,
                        const Json& attachments) {
  Json m{{"id", id},
         {"task_id", task_id},
         {"role", role},
         {"content", content},
         {"created_at", created_at}};
  // Only a non-empty array is kept, so a message without files has no attachments member at all.
  if (attachments.is_array() && !attachments.empty()) m["attachments"] = attachments;
  return m;
}

std::string user_content(const std::string& message, const std::vector<std::string>& names) {
  if (names.empty()) return message;
  // The kAttachmentOnly placeholder is dropped so that only the file lines remain.
  std::string content = message == kAttachmentOnly ? "" : message;
  if (!content.empty()) content += "\n";  // a blank line before the file lines
  for (const auto& n : names) {
    // Together with the step above, text plus two files gives the text, a blank line, then one
    // line per file; with no text the first file line starts at the top.
    if (!content.empty()) content += "\n";
    content += "📎 " + n;
  }
  return content;
}

Answer scripted_answer(const Json& task, const std::string& message,
                       const std::vector<std::string>& attachment_names) {
  // Starts from the unchanged task, so the branches that only reply return it as given.
  Answer a{"", task};
  const std::string status = text_of(task, "status");
  const bool has_text = !message.empty() && message != kAttachmentOnly;
  const std::string files = files_sentence(attachment_names);

  if (!has_text) {
    a.reply = "Thanks." + files + " Tell me what you would like done with them.";
    return a;
  }
  // Once the run has started, an instruction no longer edits the task; only a revision changes the
  // result.
  if (!before_run(status)) {
    a.reply =
        "Noted." + files + " To change the result, ask for a revision; it continues the same run.";
    return a;
  }
  if (text_of(task, "type") == "question") {
    const std::string question = text_of(task, "title");
    // A question counts as linked when it names a project or its source carries a project
    // connection; a linked one becomes implementation work, any other becomes "other".
    const bool linked =
        !text_of(task, "project").empty() ||
        !text_of(task.value("source", Json::object()), "project_connection_id").empty();
    a.task["type"] = linked ? "implementation" : "other";
    // The new title is the message's first line, cut by util::shorten to 80.
    a.task["title"] = util::shorten(first_line(message), 80);
    // The description holds the message and the original question (the old title) under two
    // labels, followed by any earlier description.
    std::string description = "やること: " + message + "\n背景: " + question;
    const std::string before = util::trim(text_of(task, "description"));
    if (!before.empty()) description += "\n" + before;
    a.task["description"] = description;
    a.reply = "Thanks, that settles it. I turned the question into a proposal: **" +
              a.task["title"].get<std::string>() + "**." + files + " Run it when it looks right.";
    return a;
  }
  std::string description = util::trim(text_of(task, "description"));
  // The instruction is appended on its own line after a label; the separating line feed is skipped
  // when the description is empty.
  description += (description.empty() ? "" : "\n") + std::string("追加指示: ") + message;
  a.task["description"] = description;
  a.reply = "Noted. I added your instruction to the proposal, and the run will follow it." + files;
  return a;
}

}  // namespace korvel::tasks
