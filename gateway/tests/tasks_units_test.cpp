// Agent task logic without a gateway: which action is allowed in which
// status, terminal text without control sequences, how a task follows its
// job's events, run options, morning drafts and the scripted discussion.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tasks/actions.h"
#include "tasks/briefing.h"
#include "tasks/control_text.h"
#include "tasks/discussion.h"
#include "tasks/lifecycle.h"
#include "tasks/record.h"
#include "tasks/run_options.h"

namespace korvel::tasks {
namespace {

// Each case is an action, the status it is tried from, whether it is allowed and the status it
// leads to. An empty next status means the step itself sets none, as for "run", which is allowed
// from "queued" and from "review_required".
TEST(TaskActions, AllowedStepsAndRefusals) {
  struct Case {
    const char* action;
    const char* status;
    bool allowed;
    const char* next;
  };
  const Case cases[] = {
      {"approve", "draft", true, "queued"},
      {"approve", "approval_required", true, "queued"},
      {"approve", "blocked", true, "queued"},
      {"approve", "queued", false, ""},
      {"approve", "running", false, ""},
      {"hold", "draft", true, "blocked"},
      {"hold", "approval_required", true, "blocked"},
      {"hold", "queued", false, ""},
      {"hold", "blocked", false, ""},
      {"cancel", "draft", true, "cancelled"},
      {"cancel", "queued", true, "cancelled"},
      {"cancel", "blocked", true, "cancelled"},
      {"cancel", "running", false, ""},
      {"cancel", "review_required", false, ""},
      {"reject", "review_required", true, "rejected"},
      {"reject", "draft", false, ""},
      {"reject", "completed", false, ""},
      {"accept", "review_required", true, "completed"},
      {"accept", "running", false, ""},
      {"accept", "completed", false, ""},
      {"finish-turn", "running", true, "review_required"},
      {"finish-turn", "review_required", false, ""},
      {"finish-turn", "queued", false, ""},
      {"run", "queued", true, ""},
      {"run", "review_required", true, ""},
      {"run", "draft", false, ""},
      {"run", "running", false, ""},
      {"run", "completed", false, ""},
      {"checkout-auto-branch", "review_required", true, ""},
      {"checkout-auto-branch", "completed", true, ""},
      {"checkout-auto-branch", "running", false, ""},
      {"return-from-auto-branch", "completed", true, ""},
      {"return-from-auto-branch", "running", false, ""},
      {"update", "draft", true, ""},
      {"update", "cancelled", true, ""},
      {"update", "running", false, ""},
      {"discuss", "blocked", true, ""},
      {"discuss", "review_required", true, ""},
      {"discuss", "rejected", false, ""},
      {"discuss", "cancelled", false, ""},
      {"continue-session", "review_required", true, ""},
      {"continue-session", "running", true, ""},
      {"continue-session", "draft", false, ""},
  };
  // Every action name must parse and print back to the same text before its step is planned, so a
  // name in the table that parse_action does not know fails the test.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " from " + c.status);
    auto action = parse_action(c.action);
    ASSERT_TRUE(action);
    EXPECT_EQ(action_name(*action), c.action);
    // plan decides from the action and the current status alone; a refused step has an empty next
    // status.
    const Step step = plan(*action, c.status);
    EXPECT_EQ(step.allowed, c.allowed);
    EXPECT_EQ(step.next_status, c.next);
    // For "hold" from "blocked", the error text must contain both "hold" and "blocked".
    if (!c.allowed) {
      // The refusal names the action and the status it was refused in.
      EXPECT_NE(step.error.find(c.action), std::string::npos) << step.error;
      EXPECT_NE(step.error.find(c.status), std::string::npos) << step.error;
    }
  }
}

// Parsing is exact: letter case, a trailing space or an underscore instead of a dash all give no
// action. "delete" and "discussion" are also refused, so they are not names parse_action knows.
TEST(TaskActions, UnknownNamesAreNoActions) {
  for (const char* name : {"", "Approve", "approve ", "delete", "finish_turn", "discussion"}) {
    EXPECT_FALSE(parse_action(name)) << name;
  }
}

// Each case pairs raw terminal bytes with the text left once control sequences, carriage-return
// redraws and backspaces have been applied.
TEST(StripControlSequences, LeavesWhatTheTerminalShows) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string raw;
    std::string plain;
  };
  const Case cases[] = {
      {"plain text and tabs", "hello\tworld\n", "hello\tworld\n"},
      {"colours", "\x1b[1;32mok\x1b[0m done", "ok done"},
      {"erase and cursor moves", "\x1b[2K\x1b[1G\x1b[3Aline", "line"},
      {"private modes", "\x1b[?25lhidden cursor\x1b[?25h", "hidden cursor"},
      {"CSI with intermediates", "a\x1b[0 qb", "ab"},
      {"OSC title ended by BEL", "\x1b]0;my title\x07text", "text"},
      {"OSC link ended by ST", "\x1b]8;;https://x.test\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"DCS string", "\x1bPq#0;2;0\x1b\\done", "done"},
      {"charset and save/restore",
       "\x1b(Bx\x1b"
       "7y\x1b"
       "8\x1b=",
       "xy"},
      {"CR LF line ends", "a\r\nb\r\n", "a\nb\n"},
      {"progress line redrawn", "10%\r50%\r100%\nnext", "100%\nnext"},
      {"shorter text after CR starts the line over", "abcdef\rXY", "XY"},
      {"CR at the end keeps the line", "done\r", "done"},
      {"coloured progress", "\x1b[32m10%\x1b[0m\r\x1b[32m20%\x1b[0m\n", "20%\n"},
      {"backspace takes a character back", "abc\b\bX", "aX"},
      {"echoed erase", "ab\b \b", "a"},
      {"bell and NUL draw nothing",
       "a\x07"
       "b\0c"s,
       "abc"},
      {"unfinished CSI at the end", "text\x1b[3", "text"},
      {"lone ESC at the end", "text\x1b", "text"},
      {"unfinished OSC", "a\x1b]0;never ends", "a"},
      {"UTF-8 kept whole", "日本語 ✓\r\n", "日本語 ✓\n"},
      {"backspace over a wide character", "日本\b語", "日語"},
      {"invalid byte replaced",
       "a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"cut multi-byte character", "x\xe6\x97", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // The case name is printed on failure, so a broken case can be found without counting entries in
  // the table.
  for (const auto& c : cases) {
    EXPECT_EQ(strip_control_sequences(c.raw), c.plain) << c.name;
  }
}

// last_lines keeps a trailing newline when the input has one, returns all of the text when fewer
// lines exist than asked for, and returns nothing for a count of zero.
TEST(StripControlSequences, LastLines) {
  EXPECT_EQ(last_lines("a\nb\nc\n", 2), "b\nc\n");
  EXPECT_EQ(last_lines("a\nb\nc", 2), "b\nc");
  EXPECT_EQ(last_lines("a\nb", 5), "a\nb");
  EXPECT_EQ(last_lines("a\nb", 0), "");
}

// The default job id "job-1" is the id of the jobs in the cases below, so a task made here follows
// that job unless another id is passed.
Json task_with(const std::string& status, const std::string& job = "job-1") {
  Json t = new_task("task-1", {});
  t["status"] = status;
  t["runner_job"] = job;
  return t;
}

// task_after_job_event returns a new task only when the event changes it; in every other case it
// returns nothing.
TEST(TaskAfterJobEvent, MovesOnlyTheTaskOfItsCurrentJob) {
  using runner::Event;
  // A job whose result carries a summary and one artifact, together with the branch and worktree
  // the run used.
  const Json report_job{{"id", "job-1"},
                        {"task_id", "task-1"},
                        {"status", "running"},
                        {"branch", "korvel/task-1"},
                        {"worktree_path", "/w/task-1"},
                        {"result",
                         {{"summary", "Made the change."},
                          {"artifacts", Json::array({"/w/task-1/KORVEL_REPORT.md"})}}}};
  struct Case {
    const char* name;
    std::string status;
    std::string task_job;
    Json job;
    Event event;
    // The three character fields may be null, and summary checks are skipped for a null summary.
    const char* next;      // "" for no change
    const char* summary;   // expected start of the result's summary
    const char* contains;  // expected part of the summary
  };
  // Jobs with no result. A failed job and a stopped job differ only in status and exit code, so
  // the summary must be chosen by status.
  const Json plain_job{{"id", "job-1"}, {"task_id", "task-1"}, {"status", "running"}};
  const Json failed{{"id", "job-1"}, {"status", "failed"}, {"exit_code", 1}};
  const Json stopped{{"id", "job-1"}, {"status", "cancelled"}, {"exit_code", 143}};
  const Json ended_well{{"id", "job-1"}, {"status", "succeeded"}, {"exit_code", 0}};
  // The last three cases give no change: an exit that arrives after the task already reached
  // review, a done event from a job the task no longer points at ("job-0" against "job-1"), and a
  // done event for a task that was cancelled.
  const Case cases[] = {
      {"start", "queued", "job-1", plain_job, Event::started, "running", nullptr, nullptr},
      {"second start", "running", "job-1", plain_job, Event::started, "", nullptr, nullptr},
      {"done with a report", "running", "job-1", report_job, Event::done, "review_required",
       "Made the change.", nullptr},
      {"done without a summary", "running", "job-1", plain_job, Event::done, "review_required",
       "line 1", "last line"},
      {"failure", "running", "job-1", failed, Event::exited, "review_required",
       "The run failed (exit code 1).", "last line"},
      {"stopped", "running", "job-1", stopped, Event::exited, "review_required",
       "The run was stopped.", nullptr},
      {"ended well without saying done", "running", "job-1", ended_well, Event::exited,
       "review_required", "line 1", nullptr},
      {"lost with the earlier gateway", "running", "job-1", plain_job, Event::lost,
       "review_required", "session lost", nullptr},
      {"exit after done", "review_required", "job-1", failed, Event::exited, "", nullptr, nullptr},
      {"an earlier job of the task", "running", "job-0", report_job, Event::done, "", nullptr,
       nullptr},
      {"a task no longer waiting", "cancelled", "job-1", report_job, Event::done, "", nullptr,
       nullptr},
  };
  const std::string output = "line 1\nline 2\nlast line\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto next = task_after_job_event(task_with(c.status, c.task_job), c.job, c.event, output);
    // An empty expected status means the call must return nothing, and no task is compared.
    if (std::string(c.next).empty()) {
      EXPECT_FALSE(next);
      continue;
    }
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["status"], c.next);
    if (c.summary) {
      const std::string summary = (*next)["review_result"]["summary"];
      // A result of zero from rfind(prefix, 0) means the summary starts with that prefix.
      EXPECT_EQ(summary.rfind(c.summary, 0), 0u) << summary;
      if (c.contains) {
        EXPECT_NE(summary.find(c.contains), std::string::npos) << summary;
      }
      // Every result must carry an artifacts array, even when it is empty.
      EXPECT_TRUE((*next)["review_result"]["artifacts"].is_array());
    }
  }
  // The report is an artifact, and the run's branch and folder are kept with the task.
  auto done = task_after_job_event(task_with("running"), report_job, Event::done, output);
  // The branch and worktree path of the job are copied into the task's source under "auto_run",
  // which is what the checkout actions use later.
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["review_result"]["artifacts"], Json::array({"/w/task-1/KORVEL_REPORT.md"}));
  EXPECT_EQ((*done)["source"]["auto_run"]["branch"], "korvel/task-1");
  EXPECT_EQ((*done)["source"]["auto_run"]["worktree_path"], "/w/task-1");
  // A lost event needs no output, and its result carries the note "session lost".
  auto lost = task_after_job_event(task_with("running"), plain_job, Event::lost, "");
  ASSERT_TRUE(lost);
  EXPECT_EQ((*lost)["review_result"]["note"], "session lost");
}

// The text contains a run of three backticks, so the fence must be longer than that: four
// backticks open the block with the "text" tag and four close it.
TEST(TaskAfterJobEvent, OutputInANoteCannotCloseItsFence) {
  const std::string text = "before\n```\nafter";
  const std::string block = fenced(text);
  EXPECT_EQ(block.rfind("````text\n", 0), 0u) << block;
  EXPECT_EQ(block.substr(block.size() - 5), "\n````");
}

// Surrounding spaces are trimmed from the model name; the provider, project path and effort are
// read as given.
TEST(RunOptions, ReadsAndRefuses) {
  auto good = read_run_options(
      {{"provider", "codex"}, {"project_path", "~"}, {"model", " gpt-5.5 "}, {"effort", "high"}});
  ASSERT_EQ(good.error, "");
  EXPECT_EQ(good.options.provider, "codex");
  EXPECT_EQ(good.options.project_path, "~");
  EXPECT_EQ(good.options.model, "gpt-5.5");
  EXPECT_EQ(good.options.effort, "high");
  // An empty body is no error, so every member of the run options is optional.
  EXPECT_EQ(read_run_options(Json::object()).error, "");

  // Refused are an unknown provider, a provider that is not a text, an unknown effort and a prompt
  // that is not a text. A connection id together with a project path is also refused.
  const Json refused[] = {
      {{"provider", "vim"}},
      {{"provider", 3}},
      {{"effort", "extreme"}},
      {{"prompt", Json::array()}},
      {{"connection_id", "c1"}, {"project_path", "~"}},
  };
  for (const auto& body : refused) EXPECT_NE(read_run_options(body).error, "") << body.dump();
}

// The prompt is the title, a blank line and the trimmed description, then a blank line and the
// instruction when the instruction is not empty.
TEST(RunOptions, PromptHoldsTheTaskAndTheInstruction) {
  NewTask fields;
  fields.title = "Fix login [fail]";
  fields.description = "  やること: fix it  ";
  Json task = new_task("t", fields);
  EXPECT_EQ(task_prompt(task, ""), "Fix login [fail]\n\nやること: fix it");
  EXPECT_EQ(task_prompt(task, "also tests"), "Fix login [fail]\n\nやること: fix it\n\nalso tests");
}

// The request has a context, so three drafts are expected. Its effort is empty, and the runner
// defaults below therefore hold only the provider and the model.
TEST(MorningDrafts, FromTheRequest) {
  GenerateRequest r{.context = "Speed up the search page",
                    .project_connection_id = "conn-1",
                    .provider = "codex",
                    .model = "gpt-5.5",
                    .effort = ""};
  auto drafts = morning_drafts(r, "Alpha", {});
  ASSERT_EQ(drafts.size(), 3u);
  int questions = 0;
  for (const auto& d : drafts) {
    questions += d.type == "question";
    EXPECT_EQ(d.status, "draft");
    EXPECT_EQ(d.project, "Alpha");
    EXPECT_EQ(d.source["project_connection_id"], "conn-1");
    EXPECT_EQ(d.source["runner_defaults"], (Json{{"provider", "codex"}, {"model", "gpt-5.5"}}));
  }
  // Exactly one of the three drafts is a question, and the first draft takes the context as its
  // title.
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(drafts[0].title, "Speed up the search page");
  // The same request gives the same drafts.
  EXPECT_EQ(morning_drafts(r, "Alpha", {})[1].title, drafts[1].title);

  // Without a context: a survey and a question, with no project or runner members.
  auto plain = morning_drafts({}, "", {});
  // With no context there are two drafts, the second being the question, and the source has
  // neither a project connection nor runner defaults.
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[1].type, "question");
  EXPECT_FALSE(plain[0].source.contains("project_connection_id"));
  EXPECT_FALSE(plain[0].source.contains("runner_defaults"));

  // A dismissed proposal (any letter case) is not drafted again.
  auto fewer = morning_drafts(r, "Alpha", {"speed up the search page"});
  // Dismissed titles are compared without letter case, so the lowercase text removes the first
  // draft and only two are left.
  ASSERT_EQ(fewer.size(), 2u);
  EXPECT_NE(fewer[0].title, drafts[0].title);
}

TEST(MorningDrafts, RequestMembers) {
  // The context is trimmed; a context that is not a text, an unknown provider or effort, or a
  // connection id that is not a text are each refused with an error.
  EXPECT_EQ(read_generate_request({{"context", "  x  "}}).request.context, "x");
  EXPECT_EQ(read_generate_request(Json::object()).error, "");
  const Json refused[] = {{{"context", 5}},
                          {{"provider", "emacs"}},
                          {{"effort", "huge"}},
                          {{"project_connection_id", Json::array()}}};
  for (const auto& body : refused) EXPECT_NE(read_generate_request(body).error, "") << body.dump();
}

// Answering a question turns it into a draft of type "other". Its title is the first line of the
// answer, and its description starts with the whole answer and then the question as background.
TEST(Discussion, ScriptedAnswers) {
  Json question = task_with("draft", "");
  question["type"] = "question";
  question["title"] = "Which page is slowest?";
  auto a = scripted_answer(question, "The search page\nit takes 3 s", {});
  EXPECT_EQ(a.task["type"], "other");
  EXPECT_EQ(a.task["title"], "The search page");
  EXPECT_EQ(a.task["status"], "draft");
  const std::string description = a.task["description"];
  EXPECT_EQ(
      description.rfind("やること: The search page\nit takes 3 s\n背景: Which page is slowest?", 0),
      0u)
      << description;

  // Answering a proposal adds one instruction line to its description, and the reply names each
  // attached file.
  Json proposal = task_with("queued", "");
  proposal["description"] = "やること: fix it";
  auto b = scripted_answer(proposal, "keep the old API", {"spec.pdf"});
  EXPECT_EQ(b.task["description"], "やること: fix it\n追加指示: keep the old API");
  EXPECT_NE(b.reply.find("spec.pdf"), std::string::npos);

  // After the run the proposal's text stays as it was.
  Json reviewed = task_with("review_required");
  // Once a task has reached review, an answer leaves it exactly as it was, and so does a message
  // that carries only files.
  EXPECT_EQ(scripted_answer(reviewed, "looks odd", {}).task, reviewed);
  // Files alone change nothing.
  EXPECT_EQ(scripted_answer(proposal, kAttachmentOnly, {"a.png"}).task, proposal);

  // user_content appends one line per attached file after a blank line; with kAttachmentOnly only
  // the file lines remain.
  EXPECT_EQ(user_content("hi", {}), "hi");
  EXPECT_EQ(user_content("hi", {"a.png", "b.txt"}), "hi\n\n📎 a.png\n📎 b.txt");
  EXPECT_EQ(user_content(kAttachmentOnly, {"a.png"}), "📎 a.png");
}

// The record's third field becomes created_at. Members that are missing or not valid are filled
// with defaults: an unknown status becomes "draft", a source that is not an object becomes an
// object, and the runner job becomes null.
TEST(TaskRecord, OlderRecordsAreFilledIn) {
  store::Record r{"task-9", {{"title", "Old"}, {"status", "weird"}, {"source", "x"}}, "c", "u"};
  Json t = full_task(r);
  EXPECT_EQ(t["id"], "task-9");
  EXPECT_EQ(t["status"], "draft");
  EXPECT_EQ(t["type"], "other");
  EXPECT_EQ(t["description"], "");
  EXPECT_EQ(t["project"], "");
  EXPECT_TRUE(t["source"].is_object());
  EXPECT_TRUE(t["runner_job"].is_null());
  EXPECT_EQ(t["created_at"], "c");
}

}  // namespace
}  // namespace korvel::tasks
