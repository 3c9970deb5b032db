/*
 * Turns a proposal request into task drafts for the morning briefing, either from fixed templates
 * or from a model's answer. read_generate_request checks and trims the request body first. Both
 * morning_drafts and read_proposals build every task through draft(), which shortens the title to
 * 80 characters and records the request's connection and runner choices in the task's source. Both
 * also drop any draft whose ASCII-lowered title is in `dismissed`, so that set must hold lowered
 * titles for a match.
 */
#include "tasks/briefing.h"

#include "providers/answer_json.h"
#include "tasks/run_options.h"
#include "util/text.h"

namespace korvel::tasks {

namespace {

// The source always carries type "morning". runner_defaults is added only when provider, model or
// effort is set: with only a model it becomes {"type":"morning","runner_defaults":{"model":...}}.
Json draft_source(const GenerateRequest& r) {
  Json source{{"type", "morning"}};
  if (!r.project_connection_id.empty()) source["project_connection_id"] = r.project_connection_id;
  Json defaults = Json::object();
  if (!r.provider.empty()) defaults["provider"] = r.provider;
  if (!r.model.empty()) defaults["model"] = r.model;
  if (!r.effort.empty()) defaults["effort"] = r.effort;
  if (!defaults.empty()) source["runner_defaults"] = defaults;
  return source;
}

NewTask draft(const GenerateRequest& r, const std::string& project, std::string type,
              std::string title, std::string description) {
  NewTask t;
  t.type = std::move(type);
  t.title = util::shorten(title, 80);
  t.description = std::move(description);
  t.project = project;
  t.source = draft_source(r);
  return t;
}

}  // namespace

GenerateCheck read_generate_request(const Json& body) {
  GenerateCheck out;
  // This table of member names and target fields lets one loop read all five members. An absent or
  // null member leaves its field empty. A member that is not a string stops the loop, and its
  // error is the one reported.
  const struct {
    const char* name;
    std::string* into;
  } members[] = {{"context", &out.request.context},
                 {"project_connection_id", &out.request.project_connection_id},
                 {"provider", &out.request.provider},
                 {"model", &out.request.model},
                 {"effort", &out.request.effort}};
  for (const auto& m : members) {
    auto it = body.find(m.name);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) {
      out.error = std::string(m.name) + " must be a text";
      return out;
    }
    *m.into = util::trim(it->get<std::string>());
  }
  const auto& r = out.request;
  // Provider is checked before effort, so only the first bad value is reported. Empty values are
  // not checked at all.
  if (!r.provider.empty() && !known_provider(r.provider)) {
    out.error = "unknown provider \"" + r.provider + "\" (claude-code or codex)";
  } else if (!r.effort.empty() && !known_effort(r.effort)) {
    out.error = "unknown effort \"" + r.effort + "\"";
  }
  return out;
}

std::vector<NewTask> morning_drafts(const GenerateRequest& r, const std::string& project,
                                    const std::set<std::string>& dismissed) {
  // Either " in <project>" or empty, spliced into the descriptions below.
  const std::string where = project.empty() ? "" : " in " + project;
  std::vector<NewTask> drafts;
  if (!r.context.empty()) {
    // The title topic has its whitespace collapsed and is cut to 60 characters, while the
    // descriptions still quote the full context.
    const std::string topic = util::shorten(util::collapse_space(r.context), 60);
    drafts.push_back(draft(r, project, "implementation", topic,
                           "やること: " + r.context + "\n背景: Asked for in the proposal form" +
                               where +
                               ".\n完了条件: The change is made and a short report lists "
                               "what changed and where."));
    drafts.push_back(draft(r, project, "investigation", "Survey before starting: " + topic,
                           "やること: Look at the current state" + where + " for \"" + topic +
                               "\" and list the open points.\n理由: A short survey keeps the "
                               "change small.\n完了条件: A report with findings and next steps."));
    drafts.push_back(draft(r, project, "question", "What should \"" + topic + "\" achieve first?",
                           "背景: Before proposing more for \"" + topic +
                               "\", I need your priority.\nやること: Answer with the outcome you "
                               "care about most."));
  } else {
    // With no context, two drafts are made, about the project or, when there is no project, about
    // "today's work".
    const std::string topic = project.empty() ? "today's work" : project;
    drafts.push_back(draft(r, project, "investigation", "Review open ends in " + topic,
                           "やること: Go through unfinished work" + where +
                               " and list what is left.\n完了条件: A short report of open ends, "
                               "each with a next step."));
    drafts.push_back(draft(r, project, "question", "What should I focus on in " + topic + "?",
                           "背景: I have no instruction for today yet.\nやること: Tell me the "
                           "one thing that matters most."));
  }
  std::vector<NewTask> kept;
  for (auto& d : drafts) {
    // The titles checked here are the ones draft() already shortened to 80 characters.
    if (!dismissed.count(util::ascii_lower(d.title))) kept.push_back(std::move(d));
  }
  return kept;
}

std::string briefing_summary(const GenerateRequest& r, const std::string& project,
                             std::size_t count) {
  // For example, a count of 2 with project "web" and no context gives "2 proposals for web for
  // today."
  if (count == 0) return "No new proposals: each draft matched one you dismissed before.";
  std::string s = std::to_string(count) + (count == 1 ? " proposal" : " proposals");
  if (!project.empty()) s += " for " + project;
  if (!r.context.empty()) {
    s += " based on your request: " + util::shorten(util::collapse_space(r.context), 120);
  } else {
    s += " for today.";
  }
  return s;
}

std::string proposals_instruction() {
  return "You plan work for the user's coding agent. Propose at most five small, concrete "
         "tasks and answer with one JSON object only: {\"summary\": \"one paragraph for the "
         "user\", \"tasks\": [{\"title\": \"short\", \"type\": \"implementation | "
         "improvement | investigation | question | other\", \"description\": \"what to do, "
         "why, and when it is done\"}]}.";
}

std::string proposals_question(const GenerateRequest& r, const std::string& project,
                               const std::set<std::string>& dismissed) {
  std::string q;
  q += r.context.empty() ? "No request today: propose what to look at first."
                         : "The user's request: " + r.context;
  if (!project.empty()) q += "\nProject: " + project;
  // At most the first 20 titles, in the set's sorted order, are listed, each cut to 80 characters,
  // so a long dismissal list keeps the question bounded.
  if (!dismissed.empty()) {
    q += "\nDo not propose again (the user dismissed these):";
    std::size_t n = 0;
    for (const auto& title : dismissed) {
      if (++n > 20) break;
      q += "\n- " + util::shorten(title, 80);
    }
  }
  return q;
}

std::optional<ModelProposals> read_proposals(std::string_view answer, const GenerateRequest& r,
                                             const std::string& project,
                                             const std::set<std::string>& dismissed) {
  auto json = providers::json_in_answer(answer);
  // Nothing is returned when the answer holds no JSON or when its "tasks" member is missing or not
  // an array.
  if (!json) return std::nullopt;
  auto tasks = json->find("tasks");
  if (tasks == json->end() || !tasks->is_array()) return std::nullopt;
  ModelProposals out;
  for (const auto& t : *tasks) {
    // The loop continues rather than breaks: entries that are not objects are skipped, and once
    // five drafts are kept every later entry is ignored.
    if (!t.is_object() || out.drafts.size() == 5) continue;
    std::string title = providers::line_member(t, "title", 80);
    // Entries with no title or with a dismissed title are skipped and do not count toward the
    // five.
    if (title.empty() || dismissed.count(util::ascii_lower(title))) continue;
    std::string type = providers::line_member(t, "type", 20);
    // Any type outside these four, including an empty one, becomes "other".
    if (type != "implementation" && type != "improvement" && type != "investigation" &&
        type != "question")
      type = "other";
    std::string description;
    if (auto d = t.find("description"); d != t.end() && d->is_string())
      description = util::shorten(util::trim(d->get<std::string>()), 4000);
    out.drafts.push_back(draft(r, project, type, title, description));
  }
  // When every entry was skipped, the result is the same as for an unreadable answer.
  if (out.drafts.empty()) return std::nullopt;
  // The "by" member is added only to drafts built from a model's answer. morning_drafts never sets
  // it.
  for (auto& d : out.drafts) d.source["by"] = "model";
  out.summary = providers::line_member(*json, "summary", 600);
  // With no usable summary in the answer, one is built from the number of drafts kept.
  if (out.summary.empty()) out.summary = briefing_summary(r, project, out.drafts.size());
  return out;
}

}  // namespace korvel::tasks
