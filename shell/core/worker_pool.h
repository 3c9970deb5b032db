// A fixed set of threads for blocking work (port probes, login-shell
// captures, process starts), kept off the UI thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel::shell {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 4);
  // Runs every task already submitted, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task. A task that throws is logged and does not end its thread.
  // False (and the task is dropped) once the pool is shutting down.
  bool submit(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace korvel::shell
