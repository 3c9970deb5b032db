// A task's discussion: its message records and the scripted agent's answer,
// which may sharpen the task (a question becomes a concrete proposal, an
// instruction joins the proposal's text).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::tasks {

using Json = nlohmann::json;

// What the interface sends when a message has attachments and no text.
inline constexpr const char* kAttachmentOnly = "(添付ファイル)";

// Collection of one task's messages.
std::string discussion_collection(const std::string& task_id);

// {id, task_id, role, content, created_at} and `attachments` when there are any.
Json discussion_message(const std::string& id, const std::string& task_id, const std::string& role,
                        const std::string& content, const std::string& created_at,
                        const Json& attachments = Json::array());

// The user's line as kept: the text, then one "📎 <name>" line per attachment.
std::string user_content(const std::string& message, const std::vector<std::string>& names);

struct Answer {
  std::string reply;
  Json task;  // the task after the answer (unchanged when nothing was learned)
};

// The agent's answer to `message` (trimmed, or kAttachmentOnly) about `task`.
Answer scripted_answer(const Json& task, const std::string& message,
                       const std::vector<std::string>& attachment_names);

}  // namespace korvel::tasks
