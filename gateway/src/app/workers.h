// Threads for slow reads (search and the like), each with a read-only
// connection to the store of its own, so that the thread serving the network
// and the live channel never waits for them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/store.h"

namespace korvel::app {

class Workers {
 public:
  // Opens one reader per thread; nothing (with `error`) on failure.
  static std::unique_ptr<Workers> start(const std::string& db_file, std::size_t threads,
                                        std::size_t max_waiting, std::string& error);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Queues a job; false when too many wait already or the workers stopped.
  bool post(std::function<void()> job);
  // Lets running jobs end, drops waiting ones and joins the threads.
  void stop();

  // The calling worker thread's read-only connection; throws when called
  // from any other thread.
  static const store::Store& reader();

 private:
  Workers() = default;
  void run(store::Store* reader);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t max_waiting_ = 0;
  bool stopping_ = false;
  std::vector<std::unique_ptr<store::Store>> readers_;
  std::vector<std::thread> threads_;
};

}  // namespace korvel::app
