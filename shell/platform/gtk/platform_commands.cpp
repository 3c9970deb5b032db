/*
 * Routes the bridge commands a window's page sends for platform work. handle matches the command
 * name, checks its arguments with check_arguments, and answers through the Answer callback with
 * either a failure message or a success value. Names starting with "window:" go to window_request,
 * which acts on the caller or on a window named by "label". event:emit sends to every window
 * through emit_all, and notification:send builds a GNotification. handle returns false only when
 * no branch matched, and then nothing has been answered, so the caller can try other handlers;
 * process:restart deliberately leaves its answer pending.
 */
#include "platform_commands.h"

#include "arguments.h"
#include "core/app_identity.h"
#include "core/navigation_policy.h"
#include "dialogs.h"

namespace korvel::gtk {
namespace {

// The dialog options a page gave, without the members it left null.
nlohmann::json without_nulls(const nlohmann::json& args) {
  // Works on a copy. erase returns the iterator after the erased member, so the loop only steps
  // forward when nothing was erased. For example, {"title":null,"multiple":true} becomes
  // {"multiple":true}.
  nlohmann::json clean = args;
  for (auto it = clean.begin(); it != clean.end();) {
    it = it->is_null() ? clean.erase(it) : std::next(it);
  }
  return clean;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

PlatformCommands::PlatformCommands(GtkDesktop& desktop, Bridge& bridge, Theme& theme,
                                   GApplication* app)
    : desktop_(desktop), bridge_(bridge), theme_(theme), app_(app) {}

void PlatformCommands::emit_all(std::string_view event, const nlohmann::json& payload) {
  desktop_.for_each_window([&](WebWindow& window) { bridge_.emit(window, event, payload); });
}

bool PlatformCommands::handle(WebWindow& caller, const std::string& command,
                              const nlohmann::json& args, const Answer& answer) {
  // Answers the failure itself and returns true, so a branch can return at once. A nullopt leaves
  // answer uncalled, and the branch goes on to answer on its own.
  auto reject_if = [&](std::optional<std::string> error) {
    if (error) answer(CallResult::failure(*error));
    return error.has_value();
  };

  // Every "window:" command is claimed here, even an unknown one; window_request answers that one
  // with an "unknown command" failure.
  if (starts_with(command, "window:")) {
    window_request(caller, command, args, answer);
    return true;
  }
  if (command == "event:emit") {
    if (reject_if(check_arguments(args, {{"event", ArgType::String, true}}))) return true;
    // An absent "payload" is sent as JSON null.
    emit_all(args["event"].get<std::string>(), args.value("payload", nlohmann::json()));
    answer(CallResult::success());
    return true;
  }
  if (command == "dialog:open") {
    if (reject_if(check_arguments(args, {{"directory", ArgType::Boolean, false, true},
                                         {"multiple", ArgType::Boolean, false, true},
                                         {"title", ArgType::String, false, true},
                                         {"filters", ArgType::Array, false, true}})))
      return true;
    // The dialog helpers get the options without the members the page set to null.
    open_dialog(caller.gtk_window(), without_nulls(args), answer);
    return true;
  }
  if (command == "dialog:save") {
    if (reject_if(check_arguments(args, {{"default_path", ArgType::String, false, true},
                                         {"title", ArgType::String, false, true},
                                         {"filters", ArgType::Array, false, true}})))
      return true;
    save_dialog(caller.gtk_window(), without_nulls(args), answer);
    return true;
  }
  if (command == "opener:open_url") {
    if (reject_if(check_arguments(args, {{"url", ArgType::String, true}}))) return true;
    const auto url = args["url"].get<std::string>();
    if (!shell::opener_allows(url)) {
      answer(CallResult::failure("only http, https, mailto and tel urls can be opened"));
      return true;
    }
    const auto status = desktop_.open_url(url);
    // A set status carries the desktop's error message; an empty one means the URL was handed off.
    answer(status ? CallResult::failure(*status) : CallResult::success());
    return true;
  }
  if (command == "opener:open_path") {
    if (reject_if(check_arguments(args, {{"path", ArgType::String, true}}))) return true;
    const auto status = desktop_.open_path(args["path"].get<std::string>());
    answer(status ? CallResult::failure(*status) : CallResult::success());
    return true;
  }
  if (command == "app:version") {
    answer(CallResult::success(std::string(shell::kAppVersion)));
    return true;
  }
  if (command == "app:set_theme") {
    if (reject_if(check_arguments(args, {{"theme", ArgType::String, false, true}}))) return true;
    // An absent or null "theme" clears the preference, "light" or "dark" sets it, and any other
    // string fails without changing it.
    const auto it = args.find("theme");
    if (it == args.end() || it->is_null()) {
      theme_.set_preference(std::nullopt);
    } else if (*it == "light" || *it == "dark") {
      theme_.set_preference(it->get<std::string>());
    } else {
      answer(CallResult::failure("invalid argument `theme`: expected \"light\", \"dark\" or null"));
      return true;
    }
    answer(CallResult::success());
    return true;
  }
  if (command == "app:system_theme") {
    answer(CallResult::success(theme_.system_theme()));
    return true;
  }
  if (command == "process:restart") {
    // The page's promise stays pending: the process replaces itself. A
    // dropped answer rejects its call, so this one is kept for good (the
    // process image goes away with it).
    static_cast<void>(new Answer(answer));
    desktop_.request_restart();
    desktop_.quit(0);
    return true;
  }
  if (command == "notification:permission" || command == "notification:request_permission") {
    // Desktop notifications on Linux need no permission.
    answer(CallResult::success("granted"));
    return true;
  }
  if (command == "notification:send") {
    send_notification(args, answer);
    return true;
  }
  return false;
}

void PlatformCommands::window_request(WebWindow& caller, const std::string& command,
                                      const nlohmann::json& args, const Answer& answer) {
  // "label" is optional. Without a string label the caller's own window is the target.
  if (auto error = check_arguments(args, {{"label", ArgType::String, false, true}})) {
    answer(CallResult::failure(*error));
    return;
  }
  const auto it = args.find("label");
  platform::Window* target = &caller;
  // desktop_.window can give null for an unknown label, so every use below checks target first.
  if (it != args.end() && it->is_string()) target = desktop_.window(it->get<std::string>());

  // Strips the prefix: "window:focus" gives "focus".
  const std::string op = command.substr(std::string_view("window:").size());
  if (op == "is_visible" || op == "is_focused") {
    std::optional<bool> state;
    if (target) state = op == "is_visible" ? target->is_visible() : target->is_focused();
    // A missing target answers false rather than failing.
    answer(CallResult::success(state.value_or(false)));
    return;
  }
  if (op == "show" || op == "hide" || op == "unminimize" || op == "focus") {
    // A window that does not exist is silently ignored, like a failed request.
    if (target) {
      if (op == "show") target->show();
      if (op == "hide") target->hide();
      if (op == "unminimize") target->unminimize();
      if (op == "focus") target->focus();
    }
    answer(CallResult::success());
    return;
  }
  answer(CallResult::failure("unknown command: " + command));
}

void PlatformCommands::send_notification(const nlohmann::json& args, const Answer& answer) {
  // Only "title" is required; "sound" is checked for its type but not otherwise used.
  if (auto error = check_arguments(args, {{"title", ArgType::String, true},
                                          {"body", ArgType::String, false, true},
                                          {"sound", ArgType::String, false, true}})) {
    answer(CallResult::failure(*error));
    return;
  }
  const auto title = args["title"].get<std::string>();
  GNotification* notification = g_notification_new(title.c_str());
  const auto body = args.find("body");
  if (body != args.end() && body->is_string()) {
    g_notification_set_body(notification, body->get<std::string>().c_str());
  }
  // The notification server plays its own sound; "sound" needs no mapping here.
  g_application_send_notification(app_, nullptr, notification);
  g_object_unref(notification);
  answer(CallResult::success());
}

}  // namespace korvel::gtk
