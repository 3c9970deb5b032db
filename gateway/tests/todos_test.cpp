// To-dos through the gateway: the skill runs and their refusals, repeating
// to-dos marked done, attached files and their limits, project links, the
// hand-over to the agent and persistence across a restart.
#include <cstdlib>
#include <optional>
#include <set>

#include "store/store.h"
#include "support/test_gateway.h"
#include "todos/attachments.h"

namespace korvel::test {
namespace {

// Standard base64 with padding, used to build data URLs for the uploads in the tests.
std::string base64(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each full group of three bytes becomes four letters, six bits each, starting from the high
  // bits.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(abc[(v >> s) & 63]);
  }
  // A tail of one or two bytes is padded with "=": two bytes give three letters and one "=", and
  // one byte gives two letters and "==".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(abc[(v >> 18) & 63]);
    out.push_back(abc[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Json upload(const std::string& name, const std::string& bytes,
            const std::string& type = "text/plain") {
  return {{"dataUrl", "data:" + type + ";base64," + base64(bytes)},
          {"mimeType", type},
          {"filename", name},
          {"size", bytes.size()}};
}

// timegm reads the broken-down time as UTC. mktime would apply the New York zone the tests set.
std::int64_t epoch_ms(const std::string& iso) {
  // Only the UTC form "YYYY-MM-DDTHH:MM:SSZ" is used here.
  std::tm tm{};
  strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

// The gateway runs in New York time, so days around the change to summer
// time (2026-03-08) show whether dates move by calendar or by 24-hour steps.
class TodosTest : public GatewayTest {
 protected:
  // TZ is set before the base SetUp starts the gateway, so the gateway's dates are worked out in
  // New York time; the previous value is kept so it can be restored.
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) previous_tz_ = old;
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    GatewayTest::SetUp();
  }
  // The gateway is stopped first, and only then is TZ put back the way it was.
  void TearDown() override {
    GatewayTest::TearDown();
    if (previous_tz_) {
      ::setenv("TZ", previous_tz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // Every skill call is expected to answer with HTTP 200. Success or refusal is carried in the
  // body's "ok" and "error" members.
  Json run(const std::string& skill, const Json& args) {
    auto res = api_post(port_, "/api/skill/" + skill, {{"args", args}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }
  // Fails the test unless the add succeeded, and returns the stored item.
  Json add(const Json& args) {
    Json r = run("todo-add", args);
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r["data"]["item"];
  }
  Json items() { return api_get(port_, "/api/todos").json()["items"]; }
  // Sets the gateway's clock through its test endpoint, so every "now" used for dates is that
  // instant.
  void set_clock(const std::string& utc) {
    ASSERT_EQ(api_post(port_, "/api/_test/clock", {{"epoch_ms", epoch_ms(utc)}}).status, 200);
  }
  // The old gateway is ended before a new one opens the same data folder, and the port is read
  // again because the new gateway has its own.
  void restart() {
    gateway_.reset();
    gateway_ = start_gateway(config_);
    ASSERT_TRUE(gateway_);
    port_ = gateway_->port();
  }
  // Writes records straight into the gateway's store (another connection).
  void put_record(const std::string& collection, const std::string& id, const Json& data) {
    std::string error;
    auto store = store::Store::open((config_.data_dir / "gateway.db").string(), error);
    ASSERT_TRUE(store) << error;
    store->put(collection, id, data);
  }
  // Attachment files of a to-do are kept in a folder named after its id inside the data folder.
  fs::path attachment_dir(const std::string& todo_id) {
    return config_.data_dir / "todo-attachments" / todo_id;
  }

  std::optional<std::string> previous_tz_;
};

// Every refused call must leave the one stored to-do as it was, with its text and its due time in
// UTC.
TEST_F(TodosTest, SkillRunsRefuseBadArgumentsAndChangeNothing) {
  const Json kept = add({{"text", "Pay rent"}, {"due", "2026-05-30T12:00:00-04:00"}});
  const std::string id = kept["id"];
  struct Case {
    const char* skill;
    Json args;
    const char* error_part;
  };
  // Each case gives a skill, its arguments and a part of the expected error. Dates need a time and
  // a zone, and must be real days (February 30 is refused). Unknown members are named in the
  // error.
  const std::vector<Case> cases = {
      {"todo-add", Json::object(), "text must not be blank"},
      {"todo-add", {{"text", " \t "}}, "text must not be blank"},
      {"todo-add", {{"text", 5}}, "must be texts"},
      {"todo-add", {{"text", "x"}, {"due", "2026-05-12"}}, "ISO 8601"},
      {"todo-add", {{"text", "x"}, {"due", "2026-05-12T12:00:00"}}, "ISO 8601"},
      {"todo-add", {{"text", "x"}, {"due", "2026-02-30T12:00:00Z"}}, "ISO 8601"},
      {"todo-add", {{"text", "x"}, {"recur", "weekly:XYZ"}}, "not a repeat rule"},
      {"todo-add", {{"text", "x"}, {"recur", "weekly/53:MON"}}, "not a repeat rule"},
      {"todo-add", {{"text", "x"}, {"recur", "monthly:45"}}, "not a repeat rule"},
      {"todo-add", {{"text", "x"}, {"priority", 1}}, "unknown field \"priority\""},
      {"todo-edit", {{"text", "x"}}, "id must be given"},
      {"todo-edit", {{"id", "todo-none"}, {"text", "x"}}, "no to-do with id"},
      {"todo-edit", {{"id", id}}, "give one of"},
      {"todo-edit", {{"id", id}, {"status", "done"}}, "status can only be set to \"open\""},
      {"todo-edit", {{"id", id}, {"text", ""}}, "text must not be blank"},
      {"todo-edit", {{"id", id}, {"due", "next week"}}, "ISO 8601"},
      {"todo-edit", {{"id", id}, {"recur", "hourly"}}, "not a repeat rule"},
      {"todo-edit", {{"id", id}, {"note", 5}}, "note must be a text"},
      {"todo-edit", {{"id", id}, {"text", "ok"}, {"due", "bad"}}, "ISO 8601"},
      {"todo-edit", {{"id", id}, {"colour", "red"}}, "unknown field \"colour\""},
      {"todo-done", {{"id", "todo-none"}}, "no to-do with id"},
      {"todo-delete", Json::object(), "id must be given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.skill) + " " + c.args.dump());
    Json r = run(c.skill, c.args);
    EXPECT_EQ(r["ok"], false);
    EXPECT_NE(r.value("error", std::string()).find(c.error_part), std::string::npos)
        << r.value("error", std::string());
  }
  // A refused edit with a valid member besides changes nothing either.
  const Json list = items();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["text"], "Pay rent");
  // 12:00 at -04:00 is stored as 16:00 UTC, with milliseconds.
  EXPECT_EQ(list[0]["due"], "2026-05-30T16:00:00.000Z");
}

// The to-dos are added in the order a, b, c, and that order must hold after edits, done and
// reopen.
TEST_F(TodosTest, AddEditAndReopenKeepListOrder) {
  set_clock("2026-05-12T14:00:00Z");  // Tuesday 10:00 in New York
  // Spaces around the text are trimmed; with no due date, "due" is an empty text.
  const Json a = add({{"text", "  Buy milk  "}});
  const Json b = add({{"text", "Standup"}, {"recur", "weekly:MON,FRI"}});
  const Json c = add({{"text", "Call"}, {"due", "2026-05-13T09:30:00+09:00"}, {"note", "ask"}});
  // The next Monday or Friday after Tuesday May 12 is Friday May 15, and local noon in summer time
  // (UTC-4) is 16:00 UTC.
  EXPECT_EQ(a["text"], "Buy milk");
  EXPECT_EQ(a["due"], "");
  EXPECT_EQ(a["status"], "open");
  // A rule without a date starts at noon (local) of its first occurrence.
  EXPECT_EQ(b["due"], "2026-05-15T16:00:00.000Z");
  // 09:30 at +09:00 is 00:30 UTC on the same day.
  EXPECT_EQ(c["due"], "2026-05-13T00:30:00.000Z");

  const std::string id = c["id"];
  struct Edit {
    Json args;
    const char* member;
    Json expect;
  };
  // Each edit sets one member and checks the member it changes. A repeat rule set on an undated
  // to-do fills in its due date: the last day of May at noon local is 16:00 UTC.
  const std::vector<Edit> edits = {
      {{{"text", "Call the bank"}}, "text", "Call the bank"},
      {{{"note", "  account 12  "}}, "note", "account 12"},
      {{{"due", ""}}, "due", ""},
      // A repeat set on an undated to-do starts at its first occurrence.
      {{{"recur", "monthly:end"}}, "due", "2026-05-31T16:00:00.000Z"},
      {{{"recur", ""}}, "recur", ""},
      {{{"due", "2026-06-01T08:00:00-04:00"}}, "due", "2026-06-01T12:00:00.000Z"},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.args.dump());
    Json args = e.args;
    args["id"] = id;
    Json r = run("todo-edit", args);
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["data"]["item"][e.member], e.expect);
  }

  // Items are listed in the order they were added, so index 0 is the to-do marked done.
  ASSERT_EQ(run("todo-done", {{"id", a["id"]}})["ok"], true);
  Json done = items()[0];
  EXPECT_EQ(done["status"], "done");
  // Only the minutes are compared, because the test clock keeps running from the instant that was
  // set.
  EXPECT_EQ(done["done_at"].get<std::string>().substr(0, 16),
            "2026-05-12T14:00");  // the clock runs on
  // A second done is refused with this exact error.
  EXPECT_EQ(run("todo-done", {{"id", a["id"]}})["error"], "the to-do is already done");
  // Setting the status back to "open" removes "done_at".
  Json reopened = run("todo-edit", {{"id", a["id"]}, {"status", "open"}})["data"]["item"];
  EXPECT_EQ(reopened["status"], "open");
  EXPECT_FALSE(reopened.contains("done_at"));

  std::vector<std::string> order;
  for (const auto& item : items()) order.push_back(item["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{a["id"], b["id"], c["id"]}));
}

// Each done call moves the same to-do on to its next date and returns a done copy that keeps the
// previous date.
TEST_F(TodosTest, RepeatingToDoDoneMovesToItsNextDateAndLeavesADoneCopy) {
  struct Case {
    const char* name;
    const char* now;
    const char* rule;
    const char* due;
    std::vector<const char*> next_dues;  // after each "todo-done"
  };
  // On every date the time of day stays the same in local time. 09:15 is 14:15 UTC before March 8
  // and 13:15 after. Noon is 17:00 UTC in winter and 16:00 in summer. A rule for the 31st falls on
  // the last day of a shorter month (November 30).
  const std::vector<Case> cases = {
      // Thursday 09:15 local stays 09:15 across the change to summer time.
      {"weekly across summer time",
       "2026-03-05T15:00:00Z",
       "weekly:THU",
       "2026-03-05T09:15:00-05:00",
       {"2026-03-12T13:15:00.000Z", "2026-03-19T13:15:00.000Z"}},
      {"month ends",
       "2026-01-31T18:00:00Z",
       "monthly:end",
       "2026-01-31T12:00:00-05:00",
       {"2026-02-28T17:00:00.000Z", "2026-03-31T16:00:00.000Z", "2026-04-30T16:00:00.000Z"}},
      {"day 31 every three months",
       "2026-05-31T18:00:00Z",
       "monthly/3:31",
       "2026-05-31T12:00:00-04:00",
       {"2026-08-31T16:00:00.000Z", "2026-11-30T17:00:00.000Z"}},
      // Left undone for weeks: the next Monday from today, not one in the past.
      {"overdue weekly",
       "2026-03-05T15:00:00Z",
       "weekly:MON",
       "2026-02-02T12:00:00-05:00",
       {"2026-03-09T16:00:00.000Z"}},
  };
  // Each case sets its own clock, so "next from today" is measured from that case's now.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_clock(c.now);
    const Json todo = add({{"text", c.name}, {"recur", c.rule}, {"due", c.due}});
    // The due date as stored, in its normalised UTC form, is what the first done copy must keep.
    std::string previous_due = todo["due"];
    for (const char* next : c.next_dues) {
      Json r = run("todo-done", {{"id", todo["id"]}});
      ASSERT_EQ(r["ok"], true) << r.dump();
      EXPECT_EQ(r["data"]["item"]["id"], todo["id"]);
      EXPECT_EQ(r["data"]["item"]["status"], "open");
      EXPECT_EQ(r["data"]["item"]["due"], next);
      EXPECT_EQ(r["data"]["item"]["recur"], c.rule);
      // The copy gets a new id, no repeat rule, and a pointer back to the to-do it was made from.
      const Json copy = r["data"]["done"];
      EXPECT_NE(copy["id"], todo["id"]);
      EXPECT_EQ(copy["status"], "done");
      EXPECT_EQ(copy["due"], previous_due);
      EXPECT_EQ(copy["recur"], "");
      EXPECT_EQ(copy["repeat_of"], todo["id"]);
      // The next done copy must carry the date that this call moved the to-do to.
      previous_due = next;
    }
  }
  // The repeating to-dos keep their places; the done copies follow in order.
  const Json list = items();
  // The four repeating to-dos plus 2, 3, 2 and 1 done copies, one for each done call.
  ASSERT_EQ(list.size(), 4u + 2 + 3 + 2 + 1);
  EXPECT_EQ(list[0]["status"], "open");
  EXPECT_EQ(list[1]["status"], "done");
  EXPECT_EQ(list[1]["repeat_of"], list[0]["id"]);
  // The first done copy of the weekly case keeps the original 09:15 local time (-05:00), which is
  // 14:15 UTC.
  EXPECT_EQ(list[1]["due"], "2026-03-05T14:15:00.000Z");
}

// The files are stored in the to-do's own folder under ids the gateway gives them, while the
// filename given by the client is kept only as a label.
TEST_F(TodosTest, AttachmentsAreStoredWithinLimitsAndRemoved) {
  const Json todo = add({{"text", "Receipts"}});
  const std::string id = todo["id"];
  // Nine bytes, with a NUL and a 0xFF among them, so the file on disk must equal the upload byte
  // for byte.
  const std::string binary("\x00\xff\x10 bytes", 9);
  auto res = api_post(
      port_, "/api/todos/" + id + "/attachments",
      {{"files",
        {upload("../../evil/..\\notes.txt", "hello"), upload("scan.png", binary, "image/png")}}});
  ASSERT_EQ(res.status, 200) << res.body;
  Json item = res.json()["item"];
  ASSERT_EQ(item["attachments"].size(), 2u);
  std::set<std::string> ids;
  for (const auto& a : item["attachments"]) {
    const fs::path path = a["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), attachment_dir(id)) << path;
    ids.insert(a["id"]);
  }
  // The two attachments must get different ids.
  EXPECT_EQ(ids.size(), 2u);
  // The stored filename keeps the path-like text as given; the check above shows that the file
  // itself still lands in the to-do's folder.
  EXPECT_EQ(item["attachments"][0]["filename"], "../../evil/..\\notes.txt");
  EXPECT_EQ(item["attachments"][1]["mimeType"], "image/png");
  std::ifstream in(item["attachments"][1]["path"].get<std::string>(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), binary);

  // Refused uploads keep nothing: not the good file before the bad one either.
  struct Refusal {
    const char* name;
    Json files;
    int status;
  };
  const std::vector<Refusal> refusals = {
      {"not a list", "x", 400},
      {"empty list", Json::array(), 400},
      {"not a data URL", {upload("ok.txt", "ok"), {{"dataUrl", "https://x/y"}}}, 400},
      {"broken base64",
       {upload("ok.txt", "ok"), {{"dataUrl", "data:text/plain;base64,ab$d"}}},
       400},
      {"size does not match", {Json{{"dataUrl", "data:,abc"}, {"size", 4}}}, 400},
      {"more files than a to-do keeps", Json::array(), 413},
  };
  // 19 new files on top of the two already kept is more than a to-do keeps, and that gives 413
  // rather than 400.
  Json too_many = Json::array();
  for (int i = 0; i < 19; ++i) too_many.push_back(upload("f.txt", "x"));
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    // The table holds only a placeholder for the too-many case; the real list is put in here.
    const Json files = std::string(r.name) == "more files than a to-do keeps" ? too_many : r.files;
    auto bad = api_post(port_, "/api/todos/" + id + "/attachments", {{"files", files}});
    EXPECT_EQ(bad.status, r.status) << bad.body;
    EXPECT_FALSE(bad.json().value("error", std::string()).empty());
    // After each refusal the to-do still has just its two attachments, including when a good file
    // came before the bad one.
    EXPECT_EQ(items()[0]["attachments"].size(), 2u);
  }
  // The folder is counted as well, so a refused upload must not leave a file on disk either.
  std::size_t on_disk = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(attachment_dir(id))) ++on_disk;
  EXPECT_EQ(on_disk, 2u);
  // Uploading to an id with no to-do gives 404.
  EXPECT_EQ(
      api_post(port_, "/api/todos/todo-none/attachments", {{"files", {upload("a", "b")}}}).status,
      404);

  // Removing one takes its file away; deleting the to-do takes the folder.
  const std::string first = item["attachments"][0]["id"];
  const fs::path first_path = item["attachments"][0]["path"].get<std::string>();
  // The attachment is removed by its id. A second removal of the same id gives 404.
  auto del = api_delete(port_, "/api/todos/" + id + "/attachments/" + first);
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(del.json()["item"]["attachments"].size(), 1u);
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_EQ(api_delete(port_, "/api/todos/" + id + "/attachments/" + first).status, 404);
  ASSERT_EQ(run("todo-delete", {{"id", id}})["ok"], true);
  // Deleting the to-do removes its whole attachment folder.
  EXPECT_FALSE(fs::exists(attachment_dir(id)));
  EXPECT_TRUE(items().empty());
}

// Each id decodes to "..", contains a slash or backslash, or holds a NUL, and is refused with 400
// whether it is used as an attachment id or as a to-do id.
TEST_F(TodosTest, PathIdsAreCheckedAfterDecoding) {
  const std::string id = add({{"text", "Keep"}})["id"];
  write_file(config_.data_dir / "todo-attachments" / "victim.txt", "keep me");
  for (const char* bad : {"..", "%2e%2e", "..%2Fvictim.txt", "%2E%2E%2F%2E%2E%2Fgateway.db",
                          "a%2Fb", "a%5Cb", "x%00y", "..%5C..%5Cvictim.txt"}) {
    SCOPED_TRACE(bad);
    auto res = api_delete(port_, "/api/todos/" + id + "/attachments/" + bad);
    EXPECT_EQ(res.status, 400) << res.body;
    auto by_todo = api_post(port_, std::string("/api/todos/") + bad + "/attachments",
                            {{"files", {upload("a.txt", "a")}}});
    EXPECT_EQ(by_todo.status, 400) << by_todo.body;
  }
  // Neither the file beside the attachment folders nor the database was touched by any of the
  // attempts.
  EXPECT_TRUE(fs::exists(config_.data_dir / "todo-attachments" / "victim.txt"));
  EXPECT_TRUE(fs::exists(config_.data_dir / "gateway.db"));
}

// Only a connection of provider "local_project" can be linked, and the label comes from the
// connection record.
TEST_F(TodosTest, ProjectLinkNeedsALocalProjectConnection) {
  put_record("connections", "conn-local",
             {{"id", "conn-local"},
              {"provider", "local_project"},
              {"status", "connected"},
              {"label", "Korvel app"}});
  // A connection that exists but is of another provider gives 404, the same as an unknown id.
  put_record("connections", "conn-gh", {{"id", "conn-gh"}, {"provider", "github"}});
  const std::string id = add({{"text", "Fix the build"}})["id"];
  const std::string path = "/api/todos/" + id + "/project-link";

  auto linked = api_post(port_, path, {{"project_connection_id", "conn-local"}});
  ASSERT_EQ(linked.status, 200) << linked.body;
  EXPECT_EQ(linked.json()["item"]["project_connection_id"], "conn-local");
  EXPECT_EQ(linked.json()["item"]["project_label"], "Korvel app");

  struct Case {
    Json body;
    int status;
  };
  // Other providers and unknown ids give 404; a missing id or an id that is not a text gives 400,
  // and each answer carries an error.
  const std::vector<Case> refused = {
      {{{"project_connection_id", "conn-gh"}}, 404},
      {{{"project_connection_id", "conn-none"}}, 404},
      {Json::object(), 400},
      {{{"project_connection_id", 7}}, 400},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.body.dump());
    auto res = api_post(port_, path, c.body);
    EXPECT_EQ(res.status, c.status);
    EXPECT_FALSE(res.json().value("error", std::string()).empty());
  }
  // None of the refused calls changed the link that was made first.
  EXPECT_EQ(items()[0]["project_connection_id"], "conn-local");
  EXPECT_EQ(
      api_post(port_, "/api/todos/todo-none/project-link", {{"project_connection_id", nullptr}})
          .status,
      404);

  // A null id removes both the link and its label from the item.
  auto unlinked = api_post(port_, path, {{"project_connection_id", nullptr}});
  ASSERT_EQ(unlinked.status, 200);
  EXPECT_FALSE(unlinked.json()["item"].contains("project_connection_id"));
  EXPECT_FALSE(unlinked.json()["item"].contains("project_label"));
}

// Handing over the same to-do again returns the task it already has. A new task is made only when
// there is none, or when the task it has was rejected.
TEST_F(TodosTest, HandOverMakesOneAgentTask) {
  put_record("connections", "conn-local",
             {{"id", "conn-local"}, {"provider", "local_project"}, {"label", "Site"}});
  const std::string id = add({{"text", "Update the footer"}})["id"];
  ASSERT_EQ(api_post(port_, "/api/todos/" + id + "/project-link",
                     {{"project_connection_id", "conn-local"}})
                .status,
            200);
  auto ws = connect_live(port_);

  // The new task takes the to-do's text as its title, starts as a draft of type implementation,
  // and takes the project label from the linked connection.
  auto first = api_post(port_, "/api/todos/" + id + "/agent-task", Json::object());
  ASSERT_EQ(first.status, 200) << first.body;
  const Json task = first.json()["task"];
  EXPECT_EQ(first.json()["created"], true);
  EXPECT_EQ(task["title"], "Update the footer");
  EXPECT_EQ(task["status"], "draft");
  EXPECT_EQ(task["type"], "implementation");
  EXPECT_EQ(task["project"], "Site");
  EXPECT_EQ(task["source"]["type"], "todo");
  EXPECT_EQ(task["source"]["todo_id"], id);
  EXPECT_EQ(task["source"]["project_connection_id"], "conn-local");
  EXPECT_EQ(first.json()["item"]["agent_task_id"], task["id"]);
  // The creation is also announced on the live socket as "task_created".
  auto frames = ws->until([](const Json& f) { return f["type"] == "agent_event"; });
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back()["event"]["type"], "task_created");
  EXPECT_EQ(frames.back()["event"]["task"]["id"], task["id"]);

  // The second hand-over finds the task recorded on the to-do, answers with created false, and
  // still only one task exists.
  auto second = api_post(port_, "/api/todos/" + id + "/agent-task", Json::object());
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(second.json()["created"], false);
  EXPECT_EQ(second.json()["task"]["id"], task["id"]);
  EXPECT_EQ(api_get(port_, "/api/agent-tasks").json()["tasks"].size(), 1u);

  // A rejected task no longer counts: the next hand-over makes a new one.
  Json rejected = task;
  // The task is marked rejected straight in the store, without going through its actions.
  rejected["status"] = "rejected";
  put_record("agent-tasks", task["id"], rejected);
  auto third = api_post(port_, "/api/todos/" + id + "/agent-task", Json::object());
  EXPECT_EQ(third.json()["created"], true);
  EXPECT_NE(third.json()["task"]["id"], task["id"]);
  // Handing over a to-do that does not exist gives 404.
  EXPECT_EQ(api_post(port_, "/api/todos/todo-none/agent-task", Json::object()).status, 404);
}

// The list, the attachment file, the project link, the done state and the focus note must all be
// read back the same after a new gateway opens the same data folder.
TEST_F(TodosTest, EverythingSurvivesARestart) {
  put_record("connections", "conn-local",
             {{"id", "conn-local"}, {"provider", "local_project"}, {"label", "Site"}});
  std::vector<std::string> ids;
  for (const char* text : {"one", "two", "three"}) ids.push_back(add({{"text", text}})["id"]);
  ASSERT_EQ(api_post(port_, "/api/todos/" + ids[1] + "/attachments",
                     {{"files", {upload("a.txt", "kept")}}})
                .status,
            200);
  ASSERT_EQ(api_post(port_, "/api/todos/" + ids[2] + "/project-link",
                     {{"project_connection_id", "conn-local"}})
                .status,
            200);
  ASSERT_EQ(run("todo-done", {{"id", ids[0]}})["ok"], true);
  auto note = api_post(port_, "/api/todos/focus-note", {{"note", "One thing at a time"}});
  ASSERT_EQ(note.status, 200);
  EXPECT_EQ(note.json()["note"], "One thing at a time");
  EXPECT_EQ(api_post(port_, "/api/todos/focus-note", {{"note", 3}}).status, 400);
  // The whole list is taken before the restart, so any difference in any member shows up in the
  // comparison after it.
  const Json before = items();

  restart();
  EXPECT_EQ(items(), before);
  EXPECT_EQ(api_get(port_, "/api/todos/focus-note").json()["note"], "One thing at a time");
  std::ifstream in(before[1]["attachments"][0]["path"].get<std::string>());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

// The upload checks on their own, with small limits.
TEST(TodoUploads, LimitsAndDataUrls) {
  // The limits are 10 bytes per file, 25 bytes per to-do and 3 files per to-do.
  const todos::AttachmentLimits limits{10, 25, 3};
  struct Case {
    const char* name;
    Json files;
    std::size_t held_files, held_bytes;
    int status;  // 0: accepted
  };
  // held_files and held_bytes are what the to-do already keeps. 6 + 10 + 10 = 26 goes over 25, 15
  // + 10 = 25 is allowed, and 2 + 2 = 4 files goes over 3.
  const std::vector<Case> cases = {
      {"ten bytes", {upload("a", "0123456789")}, 0, 0, 0},
      {"eleven bytes", {upload("a", "0123456789A")}, 0, 0, 413},
      {"over the to-do's total", {upload("a", "0123456789"), upload("b", "0123456789")}, 0, 6, 413},
      {"at the to-do's total", {upload("a", "0123456789")}, 2, 15, 0},
      {"one file too many", {upload("a", "x"), upload("b", "y")}, 2, 0, 413},
      {"percent-encoded", {Json{{"dataUrl", "data:text/plain,a%20b"}, {"size", 3}}}, 0, 0, 0},
      {"base64 without padding", {Json{{"dataUrl", "data:;base64,YWI"}}}, 0, 0, 0},
      {"padding in the middle", {Json{{"dataUrl", "data:;base64,YQ==YQ=="}}}, 0, 0, 400},
      {"negative size", {Json{{"dataUrl", "data:,a"}, {"size", -1}}}, 0, 0, 400},
      {"filename not a text", {Json{{"dataUrl", "data:,a"}, {"filename", 1}}}, 0, 0, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto check = todos::read_uploads(c.files, c.held_files, c.held_bytes, limits);
    // A status of 0 in the table means read_uploads must return no error.
    EXPECT_EQ(check.error ? check.error->status : 0, c.status)
        << (check.error ? check.error->message : "");
    // A refusal returns no files at all; an accepted upload returns one file for each entry.
    EXPECT_EQ(check.files.size(), check.error ? 0u : c.files.size());
  }
  // A data URL without base64 is percent-decoded. Its MIME type comes from the URL, and with no
  // filename the name "file" is used.
  auto text =
      todos::read_uploads(Json::array({{{"dataUrl", "data:text/plain,a%20b"}}}), 0, 0, limits);
  ASSERT_EQ(text.files.size(), 1u);
  EXPECT_EQ(text.files[0].bytes, "a b");
  EXPECT_EQ(text.files[0].mime_type, "text/plain");
  EXPECT_EQ(text.files[0].filename, "file");

  // Slashes and backslashes become "_", as the result shows, so the name can never reach outside
  // the folder.
  EXPECT_EQ(todos::safe_file_name("../../a/b\\c.txt"), "_.._a_b_c.txt");
  // When nothing usable is left of a name, "file" is used.
  EXPECT_EQ(todos::safe_file_name("...\x01"), "file");
  // A name of 304 characters is cut down to 100.
  EXPECT_EQ(todos::safe_file_name(std::string(300, 'x') + ".pdf").size(), 100u);
}

}  // namespace
}  // namespace korvel::test
