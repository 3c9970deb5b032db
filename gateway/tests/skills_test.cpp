// Skills: the list, templates and their flags, import, update and forced
// replacement, run records and notes, dashboards, refused names, the
// built-ins the app relies on, and what survives a restart.
#include <sqlite3.h>

#include <chrono>

#include "skills/catalogue.h"
#include "skills/files.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Json find_by_id(const Json& list, const std::string& id) {
  for (const auto& item : list) {
    if (item.value("id", "") == id) return item;
  }
  return Json();
}

// A record of the gateway's database, read through a connection of our own.
Json stored_record(const fs::path& db_file, const std::string& collection, const std::string& id) {
  sqlite3* db = nullptr;
  Json out;
  if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT json FROM records WHERE collection = ? AND id = ?", -1, &st,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, collection.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW)
        out = Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      sqlite3_finalize(st);
    }
  }
  sqlite3_close(db);
  return out;
}

class SkillsTest : public GatewayTest {
 protected:
  fs::path skills_dir() const { return config_.data_dir / "skills"; }
  Json templ(const std::string& id) {
    return find_by_id(api_get(port_, "/api/skill-templates").json()["templates"], id);
  }
  Json skill(const std::string& id) {
    return find_by_id(api_get(port_, "/api/skills").json()["skills"], id);
  }
  Json run(const std::string& id, const Json& args) {
    auto res = api_post(port_, "/api/skill/" + id, {{"args", args}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }
  void import(const std::string& id) {
    auto res = api_post(port_, "/api/skill-templates/" + id + "/import", Json());
    ASSERT_EQ(res.status, 200) << res.body;
  }
};

TEST(SkillsUnitTest, NamesVersionsAndFrontMatter) {
  struct NameCase {
    std::string name;
    bool safe;
  };
  const NameCase names[] = {{"memo-inbox", true}, {"brief-2026-01-31.md", true},
                            {"", false},          {"..", false},
                            {".hidden", false},   {"a/b", false},
                            {"a\\b", false},      {"x..y", false},
                            {"../skills", false}, {std::string(129, 'a'), false}};
  for (const auto& c : names) EXPECT_EQ(skills::safe_name(c.name), c.safe) << c.name;
  EXPECT_FALSE(skills::safe_name(std::string("a\0b", 3)));

  EXPECT_GT(skills::compare_versions("1.10.0", "1.9.3"), 0);
  EXPECT_EQ(skills::compare_versions("1.2", "1.2.0"), 0);
  EXPECT_LT(skills::compare_versions("0.9", "1"), 0);

  auto front = skills::parse_front_matter(
      "---\nname: \"Mood: daily\"\ndescription: plain\nphrases:\n  - one\n  - two\n---\n# Body\n");
  EXPECT_EQ(front["name"], "Mood: daily");
  EXPECT_EQ(front["phrases"], Json({"one", "two"}));
  // No closing line: not front matter at all.
  EXPECT_TRUE(skills::parse_front_matter("---\nname: x\n").empty());
}

TEST_F(SkillsTest, CatalogueCoversEveryGroupWithVersionsAndEnv) {
  auto templates = api_get(port_, "/api/skill-templates").json()["templates"];
  ASSERT_GE(templates.size(), 5u);
  ASSERT_LE(templates.size(), 7u);
  std::set<std::string> groups;
  int with_view = 0, with_schedule = 0;
  for (const auto& t : templates) {
    groups.insert(t["group"].get<std::string>());
    EXPECT_FALSE(t["version"].get<std::string>().empty());
    EXPECT_EQ(t["installed"], false);
    with_view += t["has_view"] == true;
    with_schedule += t.contains("schedule");
  }
  EXPECT_EQ(groups, (std::set<std::string>{"todo", "memo", "schedule", "profile", "diary", "model",
                                           "other"}));
  EXPECT_GE(with_view, 1);
  EXPECT_GE(with_schedule, 1);

  auto detail = api_get(port_, "/api/skill-templates/news-digest").json();
  EXPECT_EQ(detail["skill"]["name"], "News digest");
  ASSERT_EQ(detail["env"].size(), 2u);
  EXPECT_EQ(detail["env"][0]["name"], "NEWS_API_KEY");
  EXPECT_EQ(detail["env"][0]["optional"], false);
  EXPECT_EQ(detail["env"][0]["set"], false);
  EXPECT_EQ(api_get(port_, "/api/skill-templates/nothing-like-this").status, 404);
}

TEST_F(SkillsTest, TemplateFlagsFollowEnvVersionAndEdits) {
  import("news-digest");
  auto t = templ("news-digest");
  EXPECT_EQ(t["installed"], true);
  EXPECT_EQ(t["missing_env"], true);
  EXPECT_EQ(t["local_modified"], false);
  EXPECT_EQ(t["update_available"], false);
  // Without its key the skill says what is missing.
  auto failed = run("news-digest", Json::object());
  EXPECT_EQ(failed["ok"], false);
  EXPECT_NE(failed["error"].get<std::string>().find("NEWS_API_KEY"), std::string::npos);
  // Optional keys do not count; the required one does.
  api_post(port_, "/api/env-keys", {{"values", {{"NEWS_TOPICS", "sailing"}}}});
  EXPECT_EQ(templ("news-digest")["missing_env"], true);
  api_post(port_, "/api/env-keys", {{"values", {{"NEWS_API_KEY", "k-1"}}}});
  EXPECT_EQ(templ("news-digest")["missing_env"], false);
  EXPECT_EQ(api_get(port_, "/api/skill-templates/news-digest").json()["env"][0]["set"], true);
  EXPECT_EQ(run("news-digest", Json::object())["ok"], true);
  EXPECT_EQ(api_post(port_, "/api/skill-templates/news-digest/import", Json()).status, 409);

  // An older installed version: an update is offered and applied.
  api_post(port_, "/api/_test/skills/installed-version",
           {{"id", "news-digest"}, {"version", "0.2.9"}});
  EXPECT_EQ(templ("news-digest")["update_available"], true);
  auto updated = api_post(port_, "/api/skills/news-digest/template-update", {{"force", false}});
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.json()["result"]["updated"], true);
  EXPECT_EQ(updated.json()["result"]["from_version"], "0.2.9");
  EXPECT_FALSE(updated.json()["result"].contains("backup_path"));
  EXPECT_EQ(templ("news-digest")["update_available"], false);

  // Hidden files (editor or system leftovers) are not edits; a changed SKILL.md is.
  write_file(skills_dir() / "news-digest/.DS_Store", "x");
  EXPECT_EQ(templ("news-digest")["local_modified"], false);
  const fs::path md = skills_dir() / "news-digest/SKILL.md";
  const std::string original = read_text(md);
  const std::string edited =
      "---\nname: My news\ndescription: mine\nversion: 0.3.0\n---\nlocal notes\n";
  write_file(md, edited);
  api_post(port_, "/api/_test/skills/installed-version",
           {{"id", "news-digest"}, {"version", "0.1"}});
  t = templ("news-digest");
  EXPECT_EQ(t["local_modified"], true);
  EXPECT_EQ(t["update_available"], true);
  EXPECT_EQ(skill("news-digest")["name"], "My news");

  // Without force the edits are not touched.
  auto refused = api_post(port_, "/api/skills/news-digest/template-update", {{"force", false}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_FALSE(refused.json()["result"]["error"].get<std::string>().empty());
  EXPECT_EQ(read_text(md), edited);
  EXPECT_EQ(api_post(port_, "/api/skills/news-digest/template-update", {{"force", "yes"}}).status,
            400);

  // Forced: the edited folder is kept aside where the answer says.
  auto replaced = api_post(port_, "/api/skills/news-digest/template-update", {{"force", true}});
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  const fs::path backup = replaced.json()["result"]["backup_path"].get<std::string>();
  EXPECT_EQ(read_text(backup / "SKILL.md"), edited);
  EXPECT_TRUE(fs::exists(backup / ".DS_Store"));
  EXPECT_EQ(backup.parent_path(), config_.data_dir / "skill-backups");
  EXPECT_EQ(read_text(md), original);
  t = templ("news-digest");
  EXPECT_EQ(t["local_modified"], false);
  EXPECT_EQ(t["update_available"], false);
  EXPECT_EQ(skill("news-digest")["name"], "News digest");
  // An unchanged, current copy needs nothing.
  auto same = api_post(port_, "/api/skills/news-digest/template-update", Json::object());
  EXPECT_EQ(same.json()["result"]["updated"], false);
}

TEST_F(SkillsTest, CustomSkillWithATemplateIdIsAConflict) {
  write_file(skills_dir() / "memo-inbox/SKILL.md",
             "---\nname: My inbox\ndescription: hand made\nphrases:\n  - jot\n---\n");
  auto t = templ("memo-inbox");
  EXPECT_EQ(t["conflict"], true);
  EXPECT_EQ(t["installed"], false);
  EXPECT_EQ(api_post(port_, "/api/skill-templates/memo-inbox/import", Json()).status, 409);
  EXPECT_EQ(api_post(port_, "/api/skills/memo-inbox/template-update", {{"force", true}}).status,
            409);
  EXPECT_EQ(read_text(skills_dir() / "memo-inbox/SKILL.md").find("My inbox") != std::string::npos,
            true);
  auto s = skill("memo-inbox");
  EXPECT_EQ(s["builtin"], false);
  EXPECT_EQ(s["can_delete"], true);
  auto detail = api_get(port_, "/api/skills/memo-inbox").json()["skill"];
  EXPECT_EQ(detail["invocation"]["phrases"], Json({"jot"}));
  EXPECT_EQ(detail["runtime"], "agent");
  // A hand-made skill has no script to run here.
  EXPECT_EQ(api_post(port_, "/api/skill/memo-inbox", {{"args", Json::object()}}).status, 404);

  EXPECT_EQ(api_delete(port_, "/api/skills/memo-inbox").status, 200);
  EXPECT_FALSE(fs::exists(skills_dir() / "memo-inbox"));
  EXPECT_EQ(templ("memo-inbox")["conflict"], false);
  EXPECT_EQ(api_get(port_, "/api/skills/memo-inbox").status, 404);
}

TEST_F(SkillsTest, RunsAreRecordedAndNotesWritten) {
  // 2026-03-04 12:00 UTC: the note is named by the local date of that moment.
  const std::int64_t ms = 1772625600000;
  api_post(port_, "/api/_test/clock", {{"epoch_ms", ms}});
  const std::string date =
      skills::local_date(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
  import("memo-inbox");
  auto first = run("memo-inbox", {{"text", "buy   milk"}});
  EXPECT_EQ(first["ok"], true);
  const std::string note = first["data"]["output"].get<std::string>();
  EXPECT_EQ(note, "inbox-" + date + ".md");
  run("memo-inbox", {{"text", "call the harbour"}});
  auto bad = run("memo-inbox", {{"text", "  "}});
  EXPECT_EQ(bad["ok"], false);

  auto content = api_get(port_, "/api/skill-outputs/memo-inbox/" + note).json()["content"];
  EXPECT_NE(content.get<std::string>().find("buy milk\n"), std::string::npos);
  EXPECT_NE(content.get<std::string>().find("call the harbour"), std::string::npos);
  auto detail = api_get(port_, "/api/skills/memo-inbox").json();
  ASSERT_EQ(detail["outputs"].size(), 1u);
  EXPECT_EQ(detail["outputs"][0]["filename"], note);
  // No temporary files are left beside the note.
  int files = 0;
  for (const auto& e : fs::directory_iterator(config_.data_dir / "skill-outputs/memo-inbox")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);

  auto runs = api_get(port_, "/api/skills/memo-inbox/runs?limit=50").json()["runs"];
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0]["status"], "failed");  // newest first
  EXPECT_FALSE(runs[0]["error"].get<std::string>().empty());
  EXPECT_EQ(runs[1]["status"], "completed");
  EXPECT_EQ(runs[2]["summary"], "Added to the inbox of " + date);
  EXPECT_EQ(runs[2]["finished_at"].get<std::string>().substr(0, 10), "2026-03-04");
  EXPECT_EQ(api_get(port_, "/api/skills/memo-inbox/runs").json()["runs"].size(), 3u);
  EXPECT_EQ(api_get(port_, "/api/skills/memo-inbox/runs?limit=1").json()["runs"].size(), 1u);
  for (const char* limit : {"0", "-1", "abc", ""}) {
    EXPECT_EQ(api_get(port_, std::string("/api/skills/memo-inbox/runs?limit=") + limit).status, 400)
        << limit;
  }
  EXPECT_EQ(api_get(port_, "/api/skills/no-such-skill/runs").status, 404);

  // Built-in runs are recorded too, and only the last ones are kept.
  for (int i = 0; i < 105; ++i) run("skills-enable", {{"id", "memo-inbox"}});
  auto kept = api_get(port_, "/api/skills/skills-enable/runs?limit=500").json()["runs"];
  EXPECT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept[0]["trigger"], "request");
}

TEST_F(SkillsTest, DashboardCarriesDataWithoutNetworkOrMarkupInjection) {
  import("diary-mood");
  EXPECT_EQ(skill("diary-mood")["has_view"], true);
  EXPECT_EQ(run("diary-mood", {{"mood", 9}})["ok"], false);
  EXPECT_EQ(run("diary-mood", {{"mood", 4}, {"note", "</script><script>alert(1)</script>"}})["ok"],
            true);
  auto res = api_get(port_, "/api/skills/diary-mood/view");
  ASSERT_EQ(res.status, 200) << res.body;
  auto view = res.json()["view"];
  const std::string html = view["html"];
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("\\u003cscript\\u003ealert"), std::string::npos);
  // Only successful mood runs carry a mood; the refused one is there with its status.
  ASSERT_EQ(view["data"]["runs"].size(), 2u);
  EXPECT_EQ(view["data"]["runs"][0]["data"]["mood"], 4);

  EXPECT_EQ(
      api_get(port_, "/api/skills/diary-mood/view?limit=1").json()["view"]["data"]["runs"].size(),
      1u);
  EXPECT_EQ(api_get(port_, "/api/skills/diary-mood/view?from=2999-01-01")
                .json()["view"]["data"]["runs"]
                .size(),
            0u);
  EXPECT_EQ(api_get(port_, "/api/skills/diary-mood/view?from=yesterday").status, 400);
  EXPECT_EQ(api_get(port_, "/api/skills/skills-enable/view").status, 404);
}

TEST_F(SkillsTest, ImportAddsTheTemplateSchedule) {
  auto res = api_post(port_, "/api/skill-templates/schedule-morning-brief/import", Json());
  ASSERT_EQ(res.status, 200) << res.body;
  auto stored = stored_record(config_.data_dir / "gateway.db", "schedules",
                              res.json()["schedule"]["id"].get<std::string>());
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["skill"], "schedule-morning-brief");
  EXPECT_EQ(stored["cron"], "0 8 * * *");
  EXPECT_EQ(stored["enabled"], true);
  EXPECT_EQ(
      api_post(port_, "/api/skill/schedule-morning-brief", {{"args", Json::object()}}).json()["ok"],
      true);
}

TEST_F(SkillsTest, NamesFromOutsideStayInsideTheirFolders) {
  import("memo-inbox");
  run("memo-inbox", {{"text", "x"}});
  write_file(config_.data_dir / "skill-outputs/memo-inbox/.hidden.md", "hidden");
  fs::create_symlink(dir_.path() / "secret.txt",
                     config_.data_dir / "skill-outputs/memo-inbox/link.md");
  struct Case {
    std::string method, target;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET", "/api/skill-outputs/memo-inbox/..", 400},
      {"GET", "/api/skill-outputs/memo-inbox/%2E%2E%2F%2E%2E%2Fgateway.db", 400},
      {"GET", "/api/skill-outputs/%2E%2E/gateway.db", 400},
      {"GET", "/api/skill-outputs/..%2Fskills/SKILL.md", 400},
      {"GET", "/api/skill-outputs/memo-inbox/a%5C..%5Cb", 400},
      {"GET", "/api/skill-outputs/memo-inbox/note%00.md", 400},
      {"GET", "/api/skill-outputs/memo-inbox/.hidden.md", 400},
      {"GET", "/api/skill-outputs/memo-inbox/link.md", 404},
      {"GET", "/api/skill-outputs/memo-inbox/missing.md", 404},
      {"GET", "/api/skills/..%2F..%2Fdata", 400},
      {"DELETE", "/api/skills/..%2Fskills", 400},
      {"DELETE", "/api/skills/%2E%2E", 400},
      {"POST", "/api/skill-templates/..%2Fmemo-inbox/import", 400},
      {"POST", "/api/skills/..%2Fmemo-inbox/template-update", 400},
      {"GET", "/api/skills/%2Fetc/view", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    HttpCall call{c.method, c.target, {{"x-korvel-local-token", kToken}}, ""};
    if (c.method == "POST") call.headers["Content-Type"] = "application/json";
    auto res = http_call(port_, call);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.json()["ok"], false);
  }
  EXPECT_TRUE(fs::exists(skills_dir() / "memo-inbox/SKILL.md"));
  EXPECT_EQ(run("skills-disable", {{"id", "../memo-inbox"}})["ok"], false);
}

TEST_F(SkillsTest, RequiredBuiltinsCannotBeTurnedOffOrDeleted) {
  for (const char* id : {"skills-enable", "skills-disable"}) {
    SCOPED_TRACE(id);
    auto s = skill(id);
    EXPECT_EQ(s["builtin"], true);
    EXPECT_EQ(s["can_disable"], false);
    EXPECT_EQ(s["can_delete"], false);
    auto refused = run("skills-disable", {{"id", id}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["status"], "error");
    EXPECT_NE(refused["error"].get<std::string>().find("cannot be turned off"), std::string::npos);
    auto del = api_delete(port_, std::string("/api/skills/") + id);
    EXPECT_EQ(del.status, 403);
    EXPECT_FALSE(del.json()["error"].get<std::string>().empty());
    EXPECT_EQ(skill(id)["enabled"], true);
  }
  EXPECT_EQ(run("skills-disable", {{"id", "nothing-here"}})["ok"], false);
  EXPECT_EQ(run("skills-disable", Json::object())["ok"], false);

  // Any other skill can be turned off: its runs are refused (and recorded) until it is back on.
  import("profile-check");
  auto off = run("skills-disable", {{"id", "profile-check"}});
  EXPECT_EQ(off["ok"], true);
  EXPECT_EQ(off["data"]["enabled"], false);
  EXPECT_EQ(skill("profile-check")["enabled"], false);
  EXPECT_EQ(api_get(port_, "/api/skills/profile-check").json()["skill"]["enabled"], false);
  auto skipped = run("profile-check", Json::object());
  EXPECT_EQ(skipped["ok"], false);
  EXPECT_EQ(skipped["status"], "skipped");
  EXPECT_EQ(api_get(port_, "/api/skills/profile-check/runs").json()["runs"][0]["status"],
            "skipped");
  EXPECT_FALSE(fs::exists(config_.data_dir / "skill-outputs/profile-check"));
  EXPECT_EQ(run("skills-enable", {{"id", "profile-check"}})["ok"], true);
  EXPECT_EQ(run("profile-check", Json::object())["summary"], "4 of 4 profile documents are empty");
}

TEST(SkillsRestartTest, InstallsStatesRunsAndNotesSurviveARestart) {
  TempDir dir;
  const auto config = test_config(dir.path());
  {
    auto gw = start_gateway(config);
    ASSERT_TRUE(gw);
    const auto port = gw->port();
    ASSERT_EQ(api_post(port, "/api/skill-templates/memo-inbox/import", Json()).status, 200);
    ASSERT_EQ(api_post(port, "/api/skill-templates/diary-mood/import", Json()).status, 200);
    api_post(port, "/api/skill/memo-inbox", {{"args", {{"text", "before"}}}});
    api_post(port, "/api/skill/skills-disable", {{"args", {{"id", "diary-mood"}}}});
  }
  auto gw = start_gateway(config);
  ASSERT_TRUE(gw);
  const auto port = gw->port();
  auto skills = api_get(port, "/api/skills").json()["skills"];
  EXPECT_EQ(find_by_id(skills, "diary-mood")["enabled"], false);
  EXPECT_EQ(find_by_id(skills, "memo-inbox")["enabled"], true);
  auto t = find_by_id(api_get(port, "/api/skill-templates").json()["templates"], "memo-inbox");
  EXPECT_EQ(t["installed"], true);
  EXPECT_EQ(t["local_modified"], false);
  EXPECT_EQ(api_get(port, "/api/skills/memo-inbox/runs").json()["runs"].size(), 1u);
  // The installed skill runs again after the restart and adds to the same note.
  auto again = api_post(port, "/api/skill/memo-inbox", {{"args", {{"text", "after"}}}}).json();
  ASSERT_EQ(again["ok"], true);
  auto note =
      api_get(port, "/api/skill-outputs/memo-inbox/" + again["data"]["output"].get<std::string>())
          .json()["content"]
          .get<std::string>();
  EXPECT_NE(note.find("before"), std::string::npos);
  EXPECT_NE(note.find("after"), std::string::npos);
  EXPECT_EQ(api_post(port, "/api/skill/diary-mood", {{"args", {{"mood", 3}}}}).json()["status"],
            "skipped");
}

}  // namespace
}  // namespace korvel::test
