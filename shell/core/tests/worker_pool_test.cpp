/*
 * Checks that WorkerPool survives throwing tasks and that its destructor drains the queue before
 * joining.
 */
#include <atomic>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "worker_pool.h"

namespace korvel::shell {
namespace {

TEST(WorkerPool, ThrowingTaskDoesNotStopItsThread) {
  WorkerPool pool(1);
  std::promise<void> ran;
  pool.submit([] { throw std::runtime_error("boom"); });
  pool.submit([] { throw 42; });
  // With one thread, this task running proves the thread outlived both throws, including one that
  // is not a std::exception.
  pool.submit([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(WorkerPool, DestructionRunsEveryQueuedTaskThenJoins) {
  std::atomic<int> done{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 50; ++i) {
      EXPECT_TRUE(pool.submit([&done] { done.fetch_add(1); }));
    }
  }
  EXPECT_EQ(done.load(), 50);
}

}  // namespace
}  // namespace korvel::shell
