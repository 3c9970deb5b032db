/*
 * Checks that the two slow commands of the dispatcher answer through the worker pool rather than
 * on the caller's thread. The test blocks on a promise until the reply callback fires, then
 * inspects both the result and the id of the thread that delivered it. The first test builds a
 * resource directory with a bundled node and entry script next to a listening gateway and expects
 * the environment record with no desktop calls. The second points SHELL first at a script that
 * touches a marker file and then at a missing path, to see start_gateway resolve and then reject.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "dispatcher.h"
#include "fake_desktop.h"
#include "fake_programs.h"

namespace korvel::shell {
namespace {

using testing::FakeDesktop;
using testing::fast_probe;
using testing::isolated_context;
using testing::Listener;
using testing::TempDir;
using testing::wait_for_file;
using testing::write_file;
using testing::write_script;

struct Answer {
  CommandResult result;
  std::thread::id thread;
};

// Blocks the calling thread until the reply arrives: get() waits for set_value, and the promise is
// captured by reference because it stays alive until then. The replying thread's id is kept so a
// test can tell that a worker answered.
Answer call(CommandDispatcher& dispatcher, std::string_view name) {
  std::promise<Answer> promise;
  auto answer = promise.get_future();
  dispatcher.dispatch(name, nullptr, [&promise](CommandResult result) {
    promise.set_value({std::move(result), std::this_thread::get_id()});
  });
  return answer.get();
}

TEST(DispatcherOnPool, CheckEnvironmentAnswersFromAWorkerWithTheRecord) {
  TempDir dir;
  write_script(dir / "res/runtime/bin/node", "exit 0");
  write_file(dir / "res/runtime/engine/dist/cli/index.js", "");
  Listener gateway;
  SupervisorConfig config{fast_probe(gateway.port()), dir / "res", isolated_context()};
  FakeDesktop desktop;
  WorkerPool pool(2);
  CommandDispatcher dispatcher(desktop, pool, config);

  Answer answer = call(dispatcher, "check_environment");
  ASSERT_TRUE(answer.result.ok) << answer.result.error;
  // A thread id that differs from the test's own shows that the reply came from a worker, not
  // inline during dispatch.
  EXPECT_NE(answer.thread, std::this_thread::get_id());
  // With the gateway up, the expected record holds no tool versions even though a fake node
  // exists, and it reports the bundled engine found under res.
  EXPECT_EQ(answer.result.value, nlohmann::json::parse(R"({"node":null,"python":null,
      "brew":false,"korvel":null,"gateway_running":true,"bundled":true})"));
  EXPECT_TRUE(desktop.calls().empty());
}

TEST(DispatcherOnPool, StartGatewayResolvesOnceStartedOrRejectsWithSystemText) {
  TempDir dir;
  auto started = dir / "started";
  auto shell = write_script(dir / "login-shell", "touch '" + started.string() + "'");
  // Port 1 and a resource directory that does not exist leave no gateway and no bundled engine, so
  // the start is expected to run the SHELL script, which touches `started`.
  SupervisorConfig config{fast_probe(1), dir / "no-resources", isolated_context()};
  config.process.environment->set("SHELL", shell.string());
  FakeDesktop desktop;
  WorkerPool pool(2);

  {
    CommandDispatcher dispatcher(desktop, pool, config);
    Answer answer = call(dispatcher, "start_gateway");
    EXPECT_TRUE(answer.result.ok) << answer.result.error;
    EXPECT_TRUE(answer.result.value.is_null());
    // The shell may outlive the reply, so the marker is polled for up to about 10 s rather than
    // checked once.
    EXPECT_TRUE(wait_for_file(started));
  }
  {
    // A SHELL path that does not exist makes the start fail, and the rejection carries the
    // system's error text unchanged.
    config.process.environment->set("SHELL", (dir / "missing-shell").string());
    CommandDispatcher dispatcher(desktop, pool, config);
    Answer answer = call(dispatcher, "start_gateway");
    EXPECT_FALSE(answer.result.ok);
    EXPECT_EQ(answer.result.error, "No such file or directory");
  }
}

}  // namespace
}  // namespace korvel::shell
