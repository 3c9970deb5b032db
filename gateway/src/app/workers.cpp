/*
 * Runs a fixed pool of threads that take queued jobs in arrival order, each thread bound to a
 * read-only store connection opened before any thread starts. post(), run() and stop() share the
 * deque, the stopping flag and the condition variable under one mutex. stop() sets the flag, drops
 * waiting jobs and joins the threads; the destructor calls it, so the threads are gone before the
 * readers they use are freed. A job reaches its own thread's connection through reader(), which
 * reads a thread-local pointer that run() sets on entry.
 */
#include "app/workers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>

namespace korvel::app {

namespace {
// Set once per worker thread when run() starts; it stays null on every other thread, which is how
// reader() tells them apart.
thread_local const store::Store* current_reader = nullptr;
}

std::unique_ptr<Workers> Workers::start(const std::string& db_file, std::size_t threads,
                                        std::size_t max_waiting, std::string& error) {
  std::unique_ptr<Workers> w(new Workers());
  w->max_waiting_ = max_waiting;
  for (std::size_t i = 0; i < threads; ++i) {
    auto reader = store::Store::open_reader(db_file, error);
    // Returning here frees the readers opened so far along with `w`; no thread has started yet, so
    // nothing needs joining.
    if (!reader) return nullptr;
    w->readers_.push_back(std::move(reader));
  }
  // Threads start only after every reader has opened, so a failed open never leaves a thread
  // running in a half-built pool.
  for (auto& reader : w->readers_) {
    w->threads_.emplace_back([self = w.get(), r = reader.get()] { self->run(r); });
  }
  return w;
}

Workers::~Workers() { stop(); }

bool Workers::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // At `max_waiting` queued jobs the caller is refused rather than kept waiting; jobs already
    // running do not count toward the limit.
    if (stopping_ || jobs_.size() >= max_waiting_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void Workers::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

const store::Store& Workers::reader() {
  if (!current_reader) throw std::logic_error("a slow handler ran outside the worker threads");
  return *current_reader;
}

void Workers::run(store::Store* reader) {
  current_reader = reader;
  // Below the network thread's priority: when the cores are busy, answering
  // the live channel and quick requests comes first.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Checked before the queue, so a worker woken by stop() exits even if a job slipped in
      // between.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job answers its own failures; nothing may end the thread.
    try {
      job();
    } catch (const std::exception& e) {
      std::cerr << "korvel-devgateway: background work failed: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "korvel-devgateway: background work failed" << std::endl;
    }
  }
}

}  // namespace korvel::app
