// Grow: themes, questions, imports of material in each format, the limits
// that refuse oversized uploads and archive bombs, applying approved facts,
// and jobs cut off by a restart.
#include <archive.h>
#include <archive_entry.h>

#include <thread>

#include "grow/candidates.h"
#include "grow/imports.h"
#include "grow/themes.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

// An entry either carries explicit content or, when content is empty, size bytes of fill. This
// lets a test declare a huge unpacked entry without holding it in memory.
struct ZipEntry {
  std::string name;
  std::size_t size;  // bytes of `fill` when content is empty
  std::string content;
  char fill = '\0';
};

// A deflated zip archive in memory.
std::string make_zip(const std::vector<ZipEntry>& entries) {
  // A fixed 8 MiB buffer: archive_write_open_memory writes into it and records the bytes written
  // in used. An archive that does not fit cannot be written here, so callers keep the result under
  // 8 MiB (checked in the bomb test).
  std::string out(8u * 1024 * 1024, '\0');
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // Deflate shrinks long runs of one fill byte to a small archive, so a 64 MiB entry still fits
  // the buffer and the upload limit.
  archive_write_set_options(a, "zip:compression=deflate");
  EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
  // Only the block's size is used: each filled entry copies it with its own fill byte.
  const std::string block(64 * 1024, '\0');
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // Explicit content wins; with empty content and size 0 the entry is an empty file.
    std::size_t size = e.content.empty() ? e.size : e.content.size();
    // The zip header records the size, so it must be set before archive_write_header.
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_write_header(a, entry);
    if (!e.content.empty()) {
      archive_write_data(a, e.content.data(), e.content.size());
    } else {
      std::string filled(block.size(), e.fill);
      // Writes in 64 KiB pieces, with the last one shortened. For example, 7 << 20 bytes is 112
      // full pieces and 64 << 20 is 1024.
      for (std::size_t done = 0; done < size; done += filled.size()) {
        archive_write_data(a, filled.data(), std::min(filled.size(), size - done));
      }
    }
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  // Trims the buffer to the archive's real length.
  out.resize(used);
  return out;
}

class GrowTest : public GatewayTest {
 protected:
  // Sends the raw bytes with the token, the content type and the x-filename header. The name goes
  // out exactly as given, so callers encode it themselves.
  HttpResult upload(const std::string& name, const std::string& type, const std::string& bytes) {
    return http_call(
        port_, {"POST",
                "/api/grow/import",
                {{"x-korvel-local-token", kToken}, {"Content-Type", type}, {"x-filename", name}},
                bytes});
  }
  // The job once its analysis has ended (ready or failed).
  Json settled(const std::string& id) {
    // Polls up to 500 times, 20 ms apart (about 10 s). Any status other than queued or extracting
    // counts as settled, so ready, failed and applied all return. On timeout it records a failure
    // and returns an empty object, so later checks fail instead of crashing.
    for (int i = 0; i < 500; ++i) {
      auto job = api_get(port_, "/api/grow/import/jobs/" + id).json()["job"];
      auto status = job.value("status", std::string());
      if (status != "queued" && status != "extracting") return job;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "import " << id << " did not settle";
    return Json::object();
  }
  static std::vector<std::string> texts(const Json& job) {
    std::vector<std::string> out;
    for (const auto& c : job["candidates"]) out.push_back(c["text"].get<std::string>());
    return out;
  }
  // The theme's stored text, or "" when the answer has no content field.
  std::string theme(const std::string& id) {
    return api_get(port_, "/api/grow/themes/" + id).json().value("content", std::string());
  }
};

// The five themes are listed in a fixed order, and the questions come in one section per theme.
TEST_F(GrowTest, ThemesAndQuestions) {
  auto list = api_get(port_, "/api/grow/themes").json()["themes"];
  std::vector<std::string> ids;
  for (const auto& t : list) ids.push_back(t["theme"]);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"work", "preferences", "rhythm", "principles", "interests"}));
  EXPECT_EQ(api_get(port_, "/api/grow/questions").json()["sections"].size(), 5u);

  EXPECT_EQ(api_post(port_, "/api/grow/themes/work", {{"content", "- Builds compilers\n"}}).status,
            200);
  EXPECT_EQ(theme("work"), "- Builds compilers\n");
  // Kept across a restart; an empty (blank) text removes it.
  gateway_.reset();
  // A restart is a new gateway on the same config and data. Its port differs, so port_ must be
  // read again.
  gateway_ = start_gateway(config_);
  port_ = gateway_->port();
  EXPECT_EQ(theme("work"), "- Builds compilers\n");
  // Whitespace-only content clears the theme rather than storing blanks.
  EXPECT_EQ(api_post(port_, "/api/grow/themes/work", {{"content", "  \n"}}).status, 200);
  EXPECT_EQ(theme("work"), "");

  struct Case {
    const char* target;
    Json body;
    int status;
  };
  // An unknown theme and an encoded slash that tries to reach another theme are both 404,
  // non-string content is 400, and 600 KiB of content is 413.
  const std::vector<Case> refused = {
      {"/api/grow/themes/hobbies", {{"content", "x"}}, 404},
      {"/api/grow/themes/..%2Fwork", {{"content", "x"}}, 404},
      {"/api/grow/themes/work", {{"content", 5}}, 400},
      {"/api/grow/themes/work", {{"content", std::string(600 * 1024, 'x')}}, 413},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(api_post(port_, c.target, c.body).status, c.status);
  }
  // None of the refused writes changed the stored theme.
  EXPECT_EQ(theme("work"), "");
}

// Each upload must settle as ready with every chunk done, and must give exactly the expected theme
// and text pairs, in order. Questions, assistant messages, fenced code, non-text zip entries and
// __MACOSX entries give no candidates.
TEST_F(GrowTest, ImportsEachFormat) {
  const std::string chat_export = R"([{"title": "Trip", "mapping": {
    "a": {"message": {"author": {"role": "user"},
          "content": {"content_type": "text", "parts": ["I prefer window seats on long flights."]}}},
    "b": {"message": {"author": {"role": "assistant"},
          "content": {"parts": ["I love planning trips for you, always happy to help."]}}}}},
    {"chat_messages": [{"sender": "human", "text": "My team ships the billing product every week."},
                       {"sender": "assistant", "text": "I think your work sounds great."}]}])";
  const std::string markdown =
      "# About me\n\n- I usually wake up at 6 and run before breakfast.\n"
      "```\nI work in code blocks that are not facts.\n```\n";
  struct Case {
    const char* name;
    std::string filename;
    std::string type;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> expected;  // theme, text
  };
  const std::vector<Case> cases = {
      {"text",
       "notes.txt",
       "text/plain",
       "I love spicy ramen. Honesty is always important to me!\nWhat time is it?\n",
       {{"preferences", "I love spicy ramen."},
        {"principles", "Honesty is always important to me!"}}},
      {"markdown",
       "about me.md",
       "text/markdown",
       markdown,
       {{"rhythm", "I usually wake up at 6 and run before breakfast."}}},
      {"chat export",
       "conversations.json",
       "application/json",
       chat_export,
       {{"preferences", "I prefer window seats on long flights."},
        {"work", "My team ships the billing product every week."}}},
      {"zip",
       "export.zip",
       "application/zip",
       make_zip({{"export/notes.md", 0, "- My hobby is film photography.\n"},
                 {"export/conversations.json", 0, chat_export},
                 {"export/photo.png", 0, std::string("\x89PNG\r\n", 6)},
                 {"__MACOSX/export/._notes.md", 0, "I love resource forks."}}),
       {{"interests", "My hobby is film photography."},
        {"preferences", "I prefer window seats on long flights."},
        {"work", "My team ships the billing product every week."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The name travels percent-encoded.
    std::string encoded;
    // Only spaces are encoded: "about me.md" is sent as "about%20me.md".
    for (char ch : c.filename) encoded += ch == ' ' ? std::string("%20") : std::string(1, ch);
    auto res = upload(encoded, c.type, c.bytes);
    ASSERT_EQ(res.status, 200) << res.body;
    auto job = settled(res.json()["job_id"]);
    EXPECT_EQ(job["status"], "ready") << job.dump();
    EXPECT_EQ(job["done_chunks"], job["total_chunks"]);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& cand : job["candidates"]) {
      got.emplace_back(cand["theme"], cand["text"]);
      EXPECT_TRUE(cand["default_selected"].get<bool>());
      // The hint holds the decoded name, so the gateway decodes x-filename.
      EXPECT_NE(cand["source_hint"].get<std::string>().find(c.filename), std::string::npos);
    }
    EXPECT_EQ(got, c.expected);
  }

  // A pasted text; candidates not said in the first person are offered unchecked.
  auto res = api_post(port_, "/api/grow/import",
                      {{"text", "I work as a nurse on night shifts.\nMeetings are important."}});
  ASSERT_EQ(res.status, 200);
  auto job = settled(res.json()["job_id"]);
  // "Meetings are important." has a theme but no first person, so it is offered unchecked.
  ASSERT_EQ(job["candidates"].size(), 2u);
  EXPECT_EQ(job["candidates"][0]["default_selected"], true);
  EXPECT_EQ(job["candidates"][1]["default_selected"], false);

  // Newest first in the list.
  auto jobs = api_get(port_, "/api/grow/import/jobs").json()["jobs"];
  // Four uploads plus the pasted text; the pasted one came last, so it is listed first.
  ASSERT_EQ(jobs.size(), 5u);
  EXPECT_EQ(jobs[0]["id"], job["id"]);
}

TEST_F(GrowTest, RefusesOversizedBodiesAndArchiveBombs) {
  // One byte over 8 MiB is refused both as a raw upload and as JSON text.
  EXPECT_EQ(upload("big.txt", "text/plain", std::string(8u * 1024 * 1024 + 1, 'a')).status, 413);
  EXPECT_EQ(api_post(port_, "/api/grow/import", {{"text", std::string(8u * 1024 * 1024 + 1, 'a')}})
                .status,
            413);
  // Bytes sent as application/octet-stream are refused with 415, and so is a .zip that libarchive
  // cannot open.
  EXPECT_EQ(upload("tool.bin", "application/octet-stream",
                   std::string("\x7f"
                               "ELF\0\0",
                               6))
                .status,
            415);
  EXPECT_EQ(upload("broken.zip", "application/zip", "not an archive").status, 415);
  // The filename's last percent escape has only one hex digit, so decoding the name fails and the
  // request is refused with 400.
  EXPECT_EQ(upload("%E0%A4%A", "text/plain", "I like tea.").status, 400);
  EXPECT_EQ(api_post(port_, "/api/grow/import", {{"text", "   "}}).status, 400);

  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string error;
  };
  std::vector<ZipEntry> many;
  // 2001 entries, one over the 2000 named in the expected error.
  for (int i = 0; i < 2001; ++i)
    many.push_back({"n" + std::to_string(i) + ".txt", 0, "I like tea."});
  std::vector<ZipEntry> wide;
  // Six entries of 7 MiB make 42 MiB together, over the 32 MB total named in the expected error.
  for (int i = 0; i < 6; ++i) wide.push_back({"w" + std::to_string(i) + ".txt", 7u << 20, "", 'a'});
  const std::vector<Case> bombs = {
      {"one entry unpacking to 64 MB", {{"zeros.txt", 64u << 20, "", 'a'}}, "larger than"},
      {"entries unpacking to 42 MB together", wide, "more than 32 MB"},
      {"too many entries", many, "more than 2000 files"},
  };
  for (const auto& c : bombs) {
    SCOPED_TRACE(c.name);
    auto zip = make_zip(c.entries);
    // Each bomb stays under the upload limit, so the request is accepted and the failure shows up
    // only in the job.
    ASSERT_LT(zip.size(), 8u * 1024 * 1024);
    auto res = upload("bomb.zip", "application/zip", zip);
    ASSERT_EQ(res.status, 200);
    auto job = settled(res.json()["job_id"]);
    EXPECT_EQ(job["status"], "failed");
    EXPECT_NE(job["error"].get<std::string>().find(c.error), std::string::npos) << job["error"];
    EXPECT_TRUE(job["candidates"].empty());
  }
}

// The theme already holds green tea, and the text says dark chocolate twice. Candidate ids follow
// the offered order: c1 chocolate, c2 short answers, c3 trains.
TEST_F(GrowTest, ApplyAddsOnlyApprovedFactsOnce) {
  EXPECT_EQ(api_post(port_, "/api/grow/themes/preferences", {{"content", "- I love green tea.\n"}})
                .status,
            200);
  // Connected before the import so every stage event reaches this client.
  auto live = connect_live(port_);
  const std::string text =
      "I love green tea. I love dark chocolate.\nI prefer short answers.\n"
      "My team builds trains.\nI love dark chocolate.";
  auto res = api_post(port_, "/api/grow/import", {{"text", text}});
  ASSERT_EQ(res.status, 200);
  const std::string id = res.json()["job_id"];
  auto job = settled(id);
  // A fact the theme holds already, and a repeated one, are offered once or not at all.
  EXPECT_EQ(texts(job),
            (std::vector<std::string>{"I love dark chocolate.", "I prefer short answers.",
                                      "My team builds trains."}));
  auto apply = [&](const Json& ids) {
    return api_post(port_, "/api/grow/import/jobs/" + id + "/apply", {{"approved_ids", ids}});
  };
  // The unknown id c99 is ignored: applied counts only c1 and c3, and each goes to its own theme
  // with a "- " bullet.
  auto first = apply(Json::array({"c1", "c3", "c99"}));
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.json()["applied"], 2);
  EXPECT_EQ(theme("preferences"), "- I love green tea.\n- I love dark chocolate.\n");
  EXPECT_EQ(theme("work"), "- My team builds trains.\n");
  EXPECT_EQ(api_get(port_, "/api/grow/import/jobs/" + id).json()["job"]["status"], "applied");
  // Applying again adds nothing twice.
  EXPECT_EQ(apply(Json::array({"c1", "c2"})).json()["applied"], 1);
  EXPECT_EQ(theme("preferences"),
            "- I love green tea.\n- I love dark chocolate.\n- I prefer short answers.\n");

  // Every stage was announced as an agent event, ending with "applied".
  std::vector<std::string> stages;
  // Reads frames until this predicate holds, collecting stages only for this job's id.
  live->until([&](const Json& f) {
    if (f["type"] != "agent_event" || f["event"]["type"] != "grow_import_update") return false;
    const auto& g = f["event"]["grow_import"];
    if (g["job_id"] == id) stages.push_back(g["status"]);
    return g["status"] == "applied";
  });
  EXPECT_EQ(stages, (std::vector<std::string>{"queued", "extracting", "ready", "applied"}));

  // approved_ids must be an array of strings: a bare string and an array of numbers are both 400.
  // An unknown job is 404.
  EXPECT_EQ(apply("c1").status, 400);
  EXPECT_EQ(apply(Json::array({1})).status, 400);
  EXPECT_EQ(
      api_post(port_, "/api/grow/import/jobs/nope/apply", {{"approved_ids", Json::array()}}).status,
      404);
  EXPECT_EQ(api_get(port_, "/api/grow/import/jobs/nope").status, 404);
}

TEST_F(GrowTest, ImportsBeyondTheLimitAreTurnedAway) {
  // Each analysis step waits a minute: the imports stay running.
  ASSERT_EQ(api_post(port_, "/api/_test/grow/pace", {{"chunk_ms", 60000}}).status, 200);
  std::string text;
  for (int i = 0; i < 250; ++i) text += "I like line " + std::to_string(i) + " a lot.\n";
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < grow::kMaxActiveImports; ++i) {
    auto res = api_post(port_, "/api/grow/import", {{"text", text}});
    ASSERT_EQ(res.status, 200) << res.body;
    ids.push_back(res.json()["job_id"]);
  }
  // Once kMaxActiveImports jobs are active, a further pasted text and a further upload are both
  // refused with 429, and their error asks the user to wait.
  for (const auto& res : {api_post(port_, "/api/grow/import", {{"text", text}}),
                          upload("notes.txt", "text/plain", text)}) {
    EXPECT_EQ(res.status, 429) << res.body;
    EXPECT_NE(res.json()["error"].get<std::string>().find("wait"), std::string::npos);
  }
  // The refused requests created no jobs.
  EXPECT_EQ(api_get(port_, "/api/grow/import/jobs").json()["jobs"].size(), ids.size());
  // Jobs that ended (here: failed by a restart) make room again.
  gateway_.reset();
  gateway_ = start_gateway(config_);
  port_ = gateway_->port();
  auto res = api_post(port_, "/api/grow/import", {{"text", text}});
  ASSERT_EQ(res.status, 200) << res.body;
  // The new process runs at normal pace, so this job settles as ready within the polling window.
  EXPECT_EQ(settled(res.json()["job_id"])["status"], "ready");
}

TEST_F(GrowTest, RestartFailsJobsStillRunning) {
  ASSERT_EQ(api_post(port_, "/api/_test/grow/pace", {{"chunk_ms", 60000}}).status, 200);
  std::string text;
  // 450 lines make 3 chunks here (checked below), so the job stays in extracting under the
  // one-minute pace.
  for (int i = 0; i < 450; ++i) text += "I like line " + std::to_string(i) + " a lot.\n";
  auto res = api_post(port_, "/api/grow/import", {{"text", text}});
  ASSERT_EQ(res.status, 200);
  const std::string id = res.json()["job_id"];
  Json job = Json::object();
  // Polls up to 250 times, 20 ms apart (about 5 s), until the job reports extracting.
  for (int i = 0; i < 250 && job.value("status", std::string()) != "extracting"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    job = api_get(port_, "/api/grow/import/jobs/" + id).json()["job"];
  }
  ASSERT_EQ(job["status"], "extracting");
  EXPECT_EQ(job["total_chunks"], 3);
  // Applying before the analysis ends is refused.
  EXPECT_EQ(api_post(port_, "/api/grow/import/jobs/" + id + "/apply",
                     {{"approved_ids", Json::array({"c1"})}})
                .status,
            409);

  gateway_.reset();
  gateway_ = start_gateway(config_);
  port_ = gateway_->port();
  job = api_get(port_, "/api/grow/import/jobs/" + id).json()["job"];
  // A job cut off by a restart is marked failed with a reason, not left running.
  EXPECT_EQ(job["status"], "failed");
  EXPECT_FALSE(job["error"].get<std::string>().empty());
}

// The text rules are checked directly, without a gateway.
TEST(GrowRules, StatementsAndFacts) {
  struct Case {
    const char* text;
    const char* theme;
    bool first_person;
  };
  const std::vector<Case> cases = {
      {"I work at a small startup.", "work", true},
      {"私は毎朝コーヒーを飲みます", "rhythm", true},
      {"Cats like boxes.", "preferences", false},
      {"The weather was fine.", "", false},
      {"Mine is the hiking boot.", "interests", false},  // "mine" is not "me"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = grow::read_statement(c.text);
    // "Mine" still gets a theme but is not first person; Japanese text is read as first person.
    EXPECT_EQ(r.theme, c.theme);
    EXPECT_EQ(r.first_person, c.first_person);
  }
  // Splits after 。 ！ and after a full stop followed by a space. Each mark stays with its sentence,
  // and a trailing fragment without one is kept.
  EXPECT_EQ(grow::sentences("朝が好き。夜は苦手！ Fine. ok"),
            (std::vector<std::string>{"朝が好き。", "夜は苦手！", "Fine.", "ok"}));

  std::string content = "# Notes\n* I like tea\n";
  EXPECT_EQ(grow::append_unique(content, {"i  LIKE tea", "I like jazz", "I like jazz", " "}), 1u);
  EXPECT_EQ(content, "# Notes\n* I like tea\n- I like jazz\n");
}

}  // namespace
}  // namespace korvel::test
