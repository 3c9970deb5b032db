// Projects through the gateway: the list in the user's order, the detail of a
// real git repository with the work linked to it, the stand-in's summary and
// the stale mark when linked work changes afterwards.
#include <cstdlib>
#include <set>
#include <thread>

#include "projects/git_log.h"
#include "projects/linked.h"
#include "store/store.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

// The helpers below use GatewayTest's running gateway (port_, dir_, config_). They record a
// failure with EXPECT and still return, so one bad call does not hide the checks that follow.
class ProjectsTest : public GatewayTest {
 protected:
  // An empty label leaves the field out of the request. The result is the new connection's id, or
  // "" if the reply has none.
  std::string connect(const fs::path& folder, const std::string& label = "") {
    Json body{{"path", folder.string()}};
    if (!label.empty()) body["label"] = label;
    auto res = api_post(port_, "/api/connections/local-project", body);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json()["connection"].value("id", "");
  }
  // Returns the connection ids in the order /api/projects lists them, which is the order the
  // ordering tests compare against.
  std::vector<std::string> listed_ids() {
    auto res = api_get(port_, "/api/projects");
    EXPECT_EQ(res.status, 200) << res.body;
    std::vector<std::string> ids;
    const Json projects = res.json()["projects"];
    for (const auto& p : projects) ids.push_back(p["connection_id"].get<std::string>());
    return ids;
  }
  Json detail(const std::string& id) {
    auto res = api_get(port_, "/api/projects/" + id);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json()["project"];
  }
  // A repository with two commits (the temporary path has no blanks).
  fs::path make_repo(const std::string& name) {
    const fs::path repo = dir_.path() / name;
    write_file(repo / "README.md", "# Widget\n\nA tiny widget maker.\n");
    const std::string git =
        "git -c user.name=Tester -c user.email=t@example.com -C " + repo.string() + " ";
    // The steps are chained with &&, so system() is non-zero if any step fails. The -c flags give
    // the commits an author without any global git setup. The second commit needs --allow-empty
    // because nothing changed after the first.
    const std::string script = git + "init -q && " + git + "add README.md && " + git +
                               "commit -q -m 'First commit' && " + git +
                               "commit -q --allow-empty -m 'Second: more widgets'";
    EXPECT_EQ(std::system(script.c_str()), 0);
    return repo;
  }
  // Writes straight into the gateway's own database file to plant records that no API call makes
  // here. The store closes when the helper returns, and a failed ASSERT returns only from this
  // helper.
  void put_record(const std::string& collection, const std::string& id, const Json& data) {
    std::string error;
    auto store = store::Store::open((config_.data_dir / "gateway.db").string(), error);
    ASSERT_TRUE(store) << error;
    store->put(collection, id, data);
  }
  std::string add_todo(const std::string& text, const std::string& project) {
    auto res = api_post(port_, "/api/skill/todo-add", {{"args", {{"text", text}}}});
    EXPECT_EQ(res.status, 200) << res.body;
    const std::string id = res.json()["data"]["item"]["id"];
    EXPECT_EQ(
        api_post(port_, "/api/todos/" + id + "/project-link", {{"project_connection_id", project}})
            .status,
        200);
    return id;
  }
};

TEST_F(ProjectsTest, DetailOfARepositoryWithItsLinkedWork) {
  const fs::path repo = make_repo("widget");
  const std::string id = connect(repo, "Widget");
  const std::string other = connect(dir_.path(), "Elsewhere");

  const std::string todo = add_todo("Polish the widget", id);
  add_todo("Unrelated chore", other);
  auto handed = api_post(port_, "/api/todos/" + todo + "/agent-task", Json::object());
  ASSERT_EQ(handed.status, 200) << handed.body;
  const std::string task = handed.json()["task"]["id"];
  // job-here belongs to the project only through its project_path, which equals the canonical repo
  // path; its task_id names no task of the project. job-there has another path and must stay out
  // of the detail.
  put_record("runner-jobs", "job-here",
             {{"id", "job-here"},
              {"task_id", "task-elsewhere"},
              {"status", "succeeded"},
              {"provider", "codex"},
              {"project_path", fs::canonical(repo).string()},
              {"prompt", "Make more widgets\nquickly"},
              {"command", "codex exec"},
              {"exit_code", 0},
              {"created_at", "2026-01-02T10:00:00.000Z"},
              {"started_at", "2026-01-02T10:00:01.000Z"},
              {"ended_at", "2026-01-02T10:05:00.000Z"}});
  put_record("runner-jobs", "job-there",
             {{"id", "job-there"}, {"project_path", "/somewhere/else"}, {"status", "failed"}});
  // Only plans.md names the label "Widget" as a whole word, so it alone is expected among the
  // sources.
  ASSERT_EQ(api_post(port_, "/api/memos",
                     {{"filename", "plans.md"}, {"content", "# Plans\n\nNext Widget release."}})
                .status,
            200);
  ASSERT_EQ(api_post(port_, "/api/memos",
                     {{"filename", "other.md"}, {"content", "# Other\n\nNothing here."}})
                .status,
            200);

  Json p = detail(id);
  EXPECT_EQ(p["label"], "Widget");
  EXPECT_EQ(p["path"], fs::canonical(repo).string());
  // The capsule is the README's first text line after its heading.
  EXPECT_EQ(p["capsule"], "A tiny widget maker.");
  // No summary has been made yet: summary is null, updated_at is empty and the summary is not
  // stale.
  EXPECT_TRUE(p["summary"].is_null());
  EXPECT_EQ(p["updated_at"], "");
  EXPECT_EQ(p["summary_stale"], false);

  ASSERT_EQ(p["commits"].size(), 2u);
  EXPECT_EQ(p["commits"][0]["subject"], "Second: more widgets");  // newest first
  EXPECT_EQ(p["commits"][1]["subject"], "First commit");
  // A full 40-character hash, not an abbreviated one.
  EXPECT_EQ(p["commits"][0]["hash"].get<std::string>().size(), 40u);
  EXPECT_FALSE(p["commits"][0]["date"].get<std::string>().empty());

  ASSERT_EQ(p["todos"].size(), 1u);
  EXPECT_EQ(p["todos"][0]["text"], "Polish the widget");
  EXPECT_EQ(p["todos"][0]["status"], "open");
  ASSERT_EQ(p["tasks"].size(), 1u);
  EXPECT_EQ(p["tasks"][0]["id"], task);
  ASSERT_EQ(p["jobs"].size(), 1u);
  EXPECT_EQ(p["jobs"][0]["id"], "job-here");
  ASSERT_EQ(p["sources"].size(), 1u);
  EXPECT_EQ(p["sources"][0]["kind"], "memo");
  EXPECT_EQ(p["sources"][0]["id"], "plans.md");

  // Only the last entry of each kind is kept here, so the checks assume every entry of a kind has
  // the same ref_type.
  std::map<std::string, std::string> ref_of_kind;
  for (const auto& e : p["timeline"])
    ref_of_kind[e["kind"].get<std::string>()] = e["ref_type"].get<std::string>();
  EXPECT_EQ(ref_of_kind["todo"], "todo");
  EXPECT_EQ(ref_of_kind["agent_task"], "agentTask");
  EXPECT_EQ(ref_of_kind["runner_job"], "runner_job");
  EXPECT_EQ(ref_of_kind["memo"], "memo");
  // Newest first. Comparing the ISO strings as text gives time order because all of them share one
  // format.
  for (std::size_t i = 1; i < p["timeline"].size(); ++i)
    EXPECT_GE(p["timeline"][i - 1]["at"].get<std::string>(),
              p["timeline"][i]["at"].get<std::string>());
  std::set<std::string> remembered_from;
  for (const auto& m : p["memory"]["items"]) {
    remembered_from.insert(m["source_type"].get<std::string>());
    EXPECT_FALSE(m["content"].get<std::string>().empty());
  }
  // Both sources must appear, and no source types other than memo and task.
  EXPECT_EQ(remembered_from, (std::set<std::string>{"memo", "task"}));

  // A plain folder has no commits; an unknown id is 404.
  Json plain = detail(other);
  EXPECT_TRUE(plain["commits"].empty());
  EXPECT_EQ(plain["todos"].size(), 1u);
  EXPECT_EQ(api_get(port_, "/api/projects/conn-none").status, 404);

  // A plain folder inside the repository is not the repository.
  fs::create_directories(repo / "inner");
  // The lookup does not climb to the enclosing repository, so a subfolder shows no commits.
  EXPECT_TRUE(detail(connect(repo / "inner"))["commits"].empty());
}

TEST_F(ProjectsTest, ListInTheUsersOrder) {
  std::vector<std::string> ids;
  for (const char* name : {"a", "b", "c"}) {
    fs::create_directories(dir_.path() / name);
    ids.push_back(connect(dir_.path() / name));
  }
  EXPECT_EQ(listed_ids(), ids);  // creation order

  // Third onto first; unknown and repeated ids are skipped.
  auto res = api_post(port_, "/api/projects/reorder",
                      {{"order", {ids[2], "conn-unknown", ids[0], ids[2], ids[1]}}});
  ASSERT_EQ(res.status, 200) << res.body;
  const std::vector<std::string> moved = {ids[2], ids[0], ids[1]};
  EXPECT_EQ(listed_ids(), moved);
  EXPECT_EQ(res.json()["projects"].size(), 3u);

  // A partial order puts the named ones first, the rest keep their order;
  // a new project goes last; summarising one does not move it.
  ASSERT_EQ(api_post(port_, "/api/projects/reorder", {{"order", {ids[1]}}}).status, 200);
  fs::create_directories(dir_.path() / "d");
  const std::string d = connect(dir_.path() / "d");
  ASSERT_EQ(api_post(port_, "/api/projects/" + d + "/summary", Json::object()).status, 200);
  const std::vector<std::string> now = {ids[1], ids[2], ids[0], d};
  EXPECT_EQ(listed_ids(), now);

  // Disconnected projects leave the list; deleted ones too.
  ASSERT_EQ(api_post(port_, "/api/connections/" + ids[2] + "/disconnect", Json::object()).status,
            200);
  ASSERT_EQ(api_delete(port_, "/api/connections/" + ids[0]).status, 200);
  const std::vector<std::string> left = {ids[1], d};
  EXPECT_EQ(listed_ids(), left);

  // A string order, a missing order and an order of numbers each give 400 and leave the stored
  // order unchanged.
  for (const Json& bad : {Json{{"order", "a,b"}}, Json::object(), Json{{"order", {1, 2}}}}) {
    EXPECT_EQ(api_post(port_, "/api/projects/reorder", bad).status, 400) << bad.dump();
  }
  EXPECT_EQ(listed_ids(), left);

  // The order survives a restart.
  gateway_.reset();
  gateway_ = start_gateway(config_);
  ASSERT_TRUE(gateway_);
  port_ = gateway_->port();
  EXPECT_EQ(listed_ids(), left);
}

TEST_F(ProjectsTest, SummaryIsStoredAnnouncedAndGoesStale) {
  const fs::path repo = make_repo("widget");
  const std::string id = connect(repo, "Widget");
  const std::string todo = add_todo("Polish the widget", id);

  // The live connection is opened before the summary request, so the project_summary_updated event
  // it triggers can be seen.
  auto ws = connect_live(port_);
  auto res = api_post(port_, "/api/projects/" + id + "/summary", Json::object());
  ASSERT_EQ(res.status, 200) << res.body;
  Json p = res.json()["project"];
  EXPECT_EQ(p["summary"]["generated_by"], "stand-in");
  const std::string overview = p["summary"]["overview"];
  EXPECT_NE(overview.find("1 open to-do of 1"), std::string::npos) << overview;
  EXPECT_NE(overview.find("Second: more widgets"), std::string::npos) << overview;
  EXPECT_FALSE(p["summary"]["recent_flow"].empty());
  EXPECT_FALSE(p["updated_at"].get<std::string>().empty());
  EXPECT_EQ(p["summary_stale"], false);
  auto frames = ws->until([](const Json& f) {
    return f["type"] == "agent_event" && f["event"]["type"] == "project_summary_updated";
  });
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back()["event"]["project_connection_id"], id);

  // The same records give the same summary.
  Json again = api_post(port_, "/api/projects/" + id + "/summary", Json::object()).json();
  EXPECT_EQ(again["project"]["summary"], p["summary"]);
  EXPECT_EQ(detail(id)["summary"], p["summary"]);

  // A linked to-do changes afterwards: stale in the detail and the list.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(api_post(port_, "/api/skill/todo-done", {{"args", {{"id", todo}}}}).status, 200);
  EXPECT_EQ(detail(id)["summary_stale"], true);
  // Index 0 is the only project connected in this test.
  EXPECT_EQ(api_get(port_, "/api/projects").json()["projects"][0]["summary_stale"], true);

  // A new summary clears the mark.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Json fresh = api_post(port_, "/api/projects/" + id + "/summary", Json::object()).json();
  EXPECT_EQ(fresh["project"]["summary_stale"], false);
  EXPECT_NE(fresh["project"]["summary"]["overview"].get<std::string>().find("0 open to-dos of 1"),
            std::string::npos);

  EXPECT_EQ(api_post(port_, "/api/projects/conn-none/summary", Json::object()).status, 404);
}

TEST(ProjectsNames, ALabelCountsAsAWordOfItsOwn) {
  struct Case {
    const char* text;
    const char* label;
    bool named;
  };
  // The label must stand as a whole word and is matched regardless of case. A trailing s still
  // counts ("SHOPS"), but "workshop" and "shopping" do not. "web-shop" does not match the two-word
  // label "Web Shop". Text without spaces, as in Japanese, can match. An empty text or an empty
  // label never matches.
  const Case cases[] = {
    {"Speed up the shop's build", "Shop", true},
    {"two SHOPS", "shop", true},
    {"in the workshop", "shop", false},
    {"shopping list", "shop", false},
    {"web-shop: done", "Web Shop", false},
    {"the Web Shop, again", "Web Shop", true},
    {"use C++ here", "C++", true},
    {"ウェブショップの件", "ウェブショップ", true},
    {"", "shop", false},
    {"shop", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(projects::names_project(c.text, c.label), c.named) << c.text << " / " << c.label;
  }
}

TEST(ProjectsGitLog, ParsesRecordsAndDropsACutOffOne) {
  // Fields are split by \x1f and records end with \x1e plus a newline. The third record has no
  // date and no terminator, so it is dropped. The second record's subject holds a \x1f, and the
  // test expects it kept inside the subject, with the date taken from the record's last field.
  const std::string us = "\x1f", rs = "\x1e\n";
  const std::string out = "aaaaaaaa1" + us + "Subject one" + us + "2026-01-02T10:00:00+09:00" + rs +
                          "bbbbbbbb2" + us + "Subject" + us + "two" + us + "2026-01-01T10:00:00Z" +
                          rs + "cccccccc3" + us + "cut";
  auto commits = projects::parse_git_log(out, 10);
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].hash, "aaaaaaaa1");
  EXPECT_EQ(commits[0].subject, "Subject one");
  EXPECT_EQ(commits[0].date, "2026-01-02T10:00:00+09:00");
  EXPECT_EQ(commits[1].subject, "Subject" + us + "two");
  EXPECT_EQ(commits[1].date, "2026-01-01T10:00:00Z");
  // The second argument caps the count, so a cap of 1 returns only the first record.
  EXPECT_EQ(projects::parse_git_log(out, 1).size(), 1u);
  // Not a repository, or no such folder: no history and no failure.
  TempDir plain;
  // A plain folder or a missing path gives a result whose repository flag is false, and the call
  // does not fail.
  EXPECT_FALSE(projects::read_git_log(plain.path(), 5, std::chrono::seconds(5)).repository);
  EXPECT_FALSE(
      projects::read_git_log(plain.path() / "missing", 5, std::chrono::seconds(5)).repository);
}

}  // namespace
}  // namespace korvel::test
