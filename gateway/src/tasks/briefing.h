// The morning briefing: what a generation request asks for, and the
// proposals the scripted agent drafts from it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tasks/record.h"

namespace korvel::tasks {

using Json = nlohmann::json;

// Collection of briefings, one per local day.
inline constexpr const char* kBriefings = "briefings";

struct GenerateRequest {
  std::string context;  // trimmed
  std::string project_connection_id;
  std::string provider;
  std::string model;
  std::string effort;
};

struct GenerateCheck {
  GenerateRequest request;
  std::string error;  // set when the body is refused (400)
};

// Reads {context, project_connection_id, provider, model, effort}, each optional.
GenerateCheck read_generate_request(const Json& body);

// The drafts for one request: with a context a change, a survey and a
// question; without one a survey and a question. A draft whose title (any
// letter case) is in `dismissed` is left out: the user turned it down before.
// `project` is the linked project's name, or empty.
std::vector<NewTask> morning_drafts(const GenerateRequest& request, const std::string& project,
                                    const std::set<std::string>& dismissed);

// The briefing's one-paragraph summary.
std::string briefing_summary(const GenerateRequest& request, const std::string& project,
                             std::size_t count);

// Proposals drafted by the builder's model: what it is asked, and its answer
// read into drafts (those the user dismissed left out) with the briefing's
// summary. Nothing when the answer holds no usable proposal.
struct ModelProposals {
  std::vector<NewTask> drafts;
  std::string summary;
};
std::string proposals_instruction();
std::string proposals_question(const GenerateRequest& request, const std::string& project,
                               const std::set<std::string>& dismissed);
std::optional<ModelProposals> read_proposals(std::string_view answer,
                                             const GenerateRequest& request,
                                             const std::string& project,
                                             const std::set<std::string>& dismissed);

}  // namespace korvel::tasks
