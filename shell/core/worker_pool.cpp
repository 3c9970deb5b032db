/*
 * Threads take tasks from a shared deque under one mutex and sleep on a condition variable. submit
 * queues a task and wakes one thread; the destructor sets stopping_ and wakes all.
 */
#include "worker_pool.h"

#include <exception>
#include <iostream>

namespace korvel::shell {

WorkerPool::WorkerPool(std::size_t threads) {
  // Zero is raised to one, so submitted tasks always have a thread to run them.
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::run() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // After the wait, an empty queue can only mean stopping_ is set. So threads leave only once
      // all queued work is gone.
      if (queue_.empty()) return;  // stopping and drained
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      // The task runs outside the lock, so other threads can take tasks meanwhile. An empty
      // std::function is skipped.
      if (task) task();
    } catch (const std::exception& error) {
      std::cerr << "korvel: background task failed: " << error.what() << '\n';
    } catch (...) {
      std::cerr << "korvel: background task failed\n";
    }
  }
}

}  // namespace korvel::shell
