// The runner-job endpoints over HTTP, with the live frames of a run.
#include "runner_support.h"

namespace korvel::test {
namespace {

// Runs the whole gateway over HTTP with the gateway binary's scripted agent as the coding program,
// and HOME pointed at a folder inside the test's temporary directory.
class RunnerRoutesTest : public GatewayTest {
 protected:
  void SetUp() override {
    // HOME is created before the gateway starts, so the project path "~" used by start names an
    // existing folder.
    fs::create_directories(home_);
    runner::set_agent_program(KORVEL_DEVGATEWAY_BINARY);
    GatewayTest::SetUp();
  }
  void TearDown() override {
    GatewayTest::TearDown();  // ends the runs before the folders go
    // Puts the real program back, so later fixtures start the real program unless they choose
    // otherwise.
    runner::set_agent_program({});
  }
  // Starts a run through the test-only endpoint and returns the new job's id; a non-200 answer is
  // recorded as a failure here.
  std::string start(const std::string& prompt) {
    auto r = api_post(port_, "/api/_test/runner/start",
                      {{"task_id", "task-r1"}, {"prompt", prompt}, {"project_path", "~"}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["job"]["id"];
  }
  std::string path(const std::string& id, const std::string& tail = "") {
    return "/api/runner-jobs/" + id + tail;
  }

  // Declared before home_env_ so the path exists when HOME is set; ScopedEnv restores the old HOME
  // when the fixture is destroyed.
  fs::path home_ = dir_.path() / "home";
  ScopedEnv home_env_{"HOME", home_.string()};
};

TEST_F(RunnerRoutesTest, RunOverHttpAndTheLiveChannel) {
  auto live = connect_live(port_);
  ASSERT_TRUE(live);
  const std::string id = start("Write the summary");
  // until returns every frame up to the first job_updated, so the front of the list is the earlier
  // job_started event.
  auto frames = live->until([](const Json& f) {
    return f["type"] == "agent_event" && f["event"]["type"] == "job_updated";
  });
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front()["event"]["type"], "job_started");
  EXPECT_EQ(frames.front()["event"]["job"]["task_id"], "task-r1");

  auto job = api_get(port_, path(id));
  EXPECT_EQ(job.status, 200);
  EXPECT_EQ(job.json()["job"]["status"], "running");
  EXPECT_EQ(job.json()["job"]["result"]["artifacts"].size(), 1u);

  EXPECT_EQ(api_post(port_, path(id, "/terminal-resize"), {{"cols", 100}, {"rows", 30}}).status,
            200);
  EXPECT_EQ(api_post(port_, path(id, "/terminal-input"), {{"data", "size\r"}}).status, 200);
  auto sized = live->until([](const Json& f) {
    return f["type"] == "terminal_data" &&
           f["data"].get<std::string>().find("size: 100x30") != std::string::npos;
  });
  ASSERT_FALSE(sized.empty());

  auto term = api_get(port_, path(id, "/terminal")).json();
  EXPECT_EQ(term["alive"], true);
  EXPECT_NE(term["buffer"].get<std::string>().find("Korvel scripted agent"), std::string::npos);
  // The terminal snapshot is a window of the output: buffer starts at offset, and end is the byte
  // count of all output so far.
  EXPECT_EQ(term["end"].get<std::uint64_t>(),
            term["offset"].get<std::uint64_t>() + term["buffer"].get<std::string>().size());

  EXPECT_EQ(api_post(port_, path(id, "/cancel"), Json::object()).status, 200);
  auto exit = live->until([](const Json& f) { return f["type"] == "terminal_exit"; });
  ASSERT_FALSE(exit.empty());
  EXPECT_EQ(exit.back()["job_id"], id);
  EXPECT_EQ(exit.back()["task_id"], "task-r1");
  EXPECT_EQ(api_get(port_, path(id)).json()["job"]["status"], "cancelled");
  EXPECT_EQ(api_get(port_, path(id, "/terminal")).json()["alive"], false);
  // Once the run has exited, input is refused with 409 rather than 404, because the job still
  // exists.
  EXPECT_EQ(api_post(port_, path(id, "/terminal-input"), {{"data", "x"}}).status, 409);
}

TEST_F(RunnerRoutesTest, RefusedRequests) {
  // "[hang]" keeps the scripted agent waiting, so the job stays alive for every request below.
  const std::string id = start("Wait here [hang]");
  auto unknown = api_get(port_, path("job-unknown"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.json().contains("job"));
  EXPECT_TRUE(unknown.json()["job"].is_null());
  EXPECT_EQ(api_get(port_, path("job-unknown", "/terminal")).status, 404);
  EXPECT_EQ(api_post(port_, path("job-unknown", "/cancel"), Json::object()).status, 404);

  // Ids are checked after decoding.
  for (const char* bad : {"..", "%2e%2e", "a%2Fb", "a%5Cb", "a%00b", "job%20x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(api_get(port_, path(bad)).status, 400);
    EXPECT_EQ(api_post(port_, path(bad, "/terminal-input"), {{"data", "x"}}).status, 400);
  }

  struct Case {
    const char* tail;
    Json body;
    int status;
  };
  // Limits at their edges: input of exactly 64 KiB passes and one byte more gives 413; rows 1001
  // fail while cols 1000 with rows 1 pass; zero, string, fractional and missing sizes fail.
  const Case cases[] = {
      {"/terminal-input", Json::object(), 400},
      {"/terminal-input", {{"data", 5}}, 400},
      {"/terminal-input", {{"data", std::string(64 * 1024 + 1, 'a')}}, 413},
      {"/terminal-input", {{"data", std::string(64 * 1024, 'a')}}, 200},
      {"/terminal-resize", {{"cols", 0}, {"rows", 24}}, 400},
      {"/terminal-resize", {{"cols", 80}, {"rows", 1001}}, 400},
      {"/terminal-resize", {{"cols", "80"}, {"rows", 24}}, 400},
      {"/terminal-resize", {{"cols", 80.5}, {"rows", 24}}, 400},
      {"/terminal-resize", {{"cols", 80}}, 400},
      {"/terminal-resize", {{"cols", 1000}, {"rows", 1}}, 200},
  };
  for (const auto& c : cases) {
    // The dump is cut to 60 characters so the 64 KiB bodies don't flood the trace.
    SCOPED_TRACE(std::string(c.tail) + " " + c.body.dump().substr(0, 60));
    EXPECT_EQ(api_post(port_, path(id, c.tail), c.body).status, c.status);
  }
  EXPECT_EQ(api_post(port_, "/api/_test/runner/start", {{"project_path", "/etc"}}).status, 400);
}

}  // namespace
}  // namespace korvel::test
