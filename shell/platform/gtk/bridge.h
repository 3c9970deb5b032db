// The script bridge between the pages and the shell: injects the bridge
// scripts into a window, receives named calls from its top-level page and
// delivers shell events to it.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "web_window.h"

namespace korvel::gtk {

struct CallResult {
  bool ok = true;
  nlohmann::json value;  // null when the command has nothing to return
  std::string error;

  static CallResult success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static CallResult failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// Answers one call; may be called from any thread, exactly once.
using Answer = std::function<void(CallResult)>;

// Receives every accepted call on the UI thread.
using CallHandler = std::function<void(WebWindow& caller, const std::string& command,
                                       const nlohmann::json& args, Answer answer)>;

class Bridge {
 public:
  explicit Bridge(CallHandler handler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Injects the scripts and the message handler; call before the first load.
  bool attach(WebWindow& window);

  // Delivers an event to the listeners of one window's page.
  void emit(WebWindow& window, std::string_view event, const nlohmann::json& payload);

  // Whether a page address belongs to the application's own origin.
  static bool is_own_page(std::string_view uri);

 private:
  struct Binding;
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer binding);

  CallHandler handler_;
  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace korvel::gtk
