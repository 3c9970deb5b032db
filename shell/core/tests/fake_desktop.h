// A Desktop and its windows that record every call as text, for the window
// operations, the event wiring and the dispatcher.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvel::shell::testing {

class FakeDesktop;

// Every operation and query is recorded on the owning desktop as "label.operation", so one ordered
// log holds the calls of all windows.
class FakeWindow : public platform::Window {
 public:
  FakeWindow(std::string label, FakeDesktop& desktop)
      : label_(std::move(label)), desktop_(desktop) {}
  void show() override { record("show"); }
  void hide() override { record("hide"); }
  void unminimize() override { record("unminimize"); }
  void focus() override { record("focus"); }
  // Recorded even when the answer is nothing, so tests can see that the query was made.
  std::optional<bool> is_visible() override {
    record("is_visible");
    return visible;
  }
  std::optional<bool> is_focused() override {
    record("is_focused");
    return focused;
  }

  // Answers of the queries; nothing means the query fails.
  std::optional<bool> visible = false;
  std::optional<bool> focused = false;

 private:
  void record(const std::string& call);
  std::string label_;
  FakeDesktop& desktop_;
};

class FakeDesktop : public platform::Desktop {
 public:
  // Replaces any earlier window with that label and destroys it, so a reference returned before
  // for that label no longer refers to a live window.
  FakeWindow& add_window(const std::string& label) {
    auto& slot = windows_[label];
    slot = std::make_unique<FakeWindow>(label, *this);
    return *slot;
  }
  // An unknown label gives nullptr, which is how a test leaves a window out.
  platform::Window* window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
  }
  // Runs the task at once on the calling thread, so posted work is done before post_to_ui returns.
  void post_to_ui(std::function<void()> task) override { task(); }
  // Each fallible service records its call with the argument appended, then returns the shared
  // `failure` member.
  platform::Status copy_text(std::string_view text) override {
    record("copy_text " + std::string(text));
    return failure;
  }
  platform::Status open_url(std::string_view url) override {
    record("open_url " + std::string(url));
    return failure;
  }
  platform::Status open_path(std::string_view path) override {
    record("open_path " + std::string(path));
    return failure;
  }
  platform::Status open_terminal(std::string_view command) override {
    record("open_terminal " + std::string(command));
    return failure;
  }
  void set_badge(std::uint32_t count) override { record("set_badge " + std::to_string(count)); }
  void request_attention() override { record("request_attention"); }
  void quit(int exit_code) override { record("quit " + std::to_string(exit_code)); }

  // Locked because calls can arrive from worker threads while the test reads the log.
  void record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
  // recording.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // What the fallible services answer.
  platform::Status failure;

 private:
  std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Defined after FakeDesktop because it needs that class's full definition to call record.
inline void FakeWindow::record(const std::string& call) { desktop_.record(label_ + "." + call); }

}  // namespace korvel::shell::testing
