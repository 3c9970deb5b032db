/*
 * Routes named shell commands from the interface either to desktop actions or to background work,
 * and answers each through its reply. Unknown names, non-object arguments and thrown exceptions
 * become failure results. check_environment and start_gateway run on the worker pool and reply
 * from there, while the others run at once on the calling thread and reply before dispatch
 * returns. Arguments reads typed values from the argument object and keeps the first error it
 * meets.
 */
#include "dispatcher.h"

#include <array>
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>

#include "commands.h"
#include "env_check.h"

namespace korvel::shell {
namespace {

constexpr std::string_view kCheckEnvironment = "check_environment";
constexpr std::string_view kStartGateway = "start_gateway";
constexpr std::string_view kCopyText = "copy_text";
constexpr std::string_view kOpenExternalUrl = "open_external_url";
constexpr std::string_view kOpenTerminal = "open_terminal_with_command";
constexpr std::string_view kSetUnread = "set_unread";
constexpr std::string_view kBounceDock = "bounce_dock";

// handles() checks names against this list; run_quick treats any name it does not match as
// bounce_dock, so a name added here also needs its own branch there.
constexpr std::array<std::string_view, 7> kCommands = {
    kCheckEnvironment, kStartGateway, kCopyText,   kOpenExternalUrl,
    kOpenTerminal,     kSetUnread,    kBounceDock,
};

CommandResult success(nlohmann::json value = nullptr) { return {true, std::move(value), {}}; }

CommandResult failure(std::string error) { return {false, nullptr, std::move(error)}; }

// An engaged Status carries the error text and maps to failure; an empty one means success with a
// null value.
CommandResult from_status(const platform::Status& status) {
  return status ? failure(*status) : success();
}

// Exceptions thrown by the reply are logged to stderr and swallowed, so delivery can run inside
// catch handlers and worker tasks without escaping; an empty reply is skipped.
void deliver(const Reply& reply, CommandResult result) noexcept {
  try {
    if (reply) reply(std::move(result));
  } catch (const std::exception& error) {
    std::cerr << "korvel: command reply failed: " << error.what() << '\n';
  } catch (...) {
    std::cerr << "korvel: command reply failed\n";
  }
}

// Reads one named argument; on a missing or ill-typed one, `error` is set.
class Arguments {
 public:
  explicit Arguments(const nlohmann::json& object) : object_(object) {}

  // A missing argument, or any earlier error, yields an empty string; a non-string value sets the
  // error.
  std::string text(std::string_view name) {
    const nlohmann::json* value = find(name);
    if (value == nullptr) return {};
    if (!value->is_string()) {
      reject(name, "a string");
      return {};
    }
    return value->get<std::string>();
  }

  // Accepts JSON integers from 0 to 4294967295, whether stored signed or unsigned; a negative or
  // larger number, a float such as 3.0, or a non-number is rejected and yields 0.
  std::uint32_t u32(std::string_view name) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    const nlohmann::json* value = find(name);
    if (value == nullptr) return 0;
    if (value->is_number_unsigned()) {
      auto number = value->get<std::uint64_t>();
      if (number <= kMax) return static_cast<std::uint32_t>(number);
    } else if (value->is_number_integer()) {
      auto number = value->get<std::int64_t>();
      if (number >= 0 && static_cast<std::uint64_t>(number) <= kMax) {
        return static_cast<std::uint32_t>(number);
      }
    }
    reject(name, "an unsigned 32-bit integer");
    return 0;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  const nlohmann::json* find(std::string_view name) {
    // Once an error is set, later reads do nothing, so the first problem is the one reported.
    if (error_) return nullptr;
    auto it = object_.find(std::string(name));
    if (it == object_.end()) {
      error_ = "missing argument `" + std::string(name) + "`";
      return nullptr;
    }
    return &*it;
  }

  void reject(std::string_view name, std::string_view expected) {
    error_ = "invalid argument `" + std::string(name) + "`: expected " + std::string(expected);
  }

  const nlohmann::json& object_;
  std::optional<std::string> error_;
};

}  // namespace

CommandDispatcher::CommandDispatcher(platform::Desktop& desktop, WorkerPool& pool,
                                     SupervisorConfig config)
    : desktop_(desktop), pool_(pool), config_(std::move(config)) {}

bool CommandDispatcher::handles(std::string_view name) const {
  for (std::string_view command : kCommands) {
    if (command == name) return true;
  }
  return false;
}

void CommandDispatcher::dispatch(std::string_view name, const nlohmann::json& args, Reply reply) {
  CommandResult result;
  try {
    // A null args value is read as this empty object, so null is accepted like {}; commands that
    // need arguments then fail with a missing-argument error.
    static const nlohmann::json kNoArguments = nlohmann::json::object();
    if (!handles(name)) {
      result = failure("unknown command: " + std::string(name));
    } else if (!args.is_null() && !args.is_object()) {
      result = failure("invalid arguments: expected a JSON object");
    } else if (name == kCheckEnvironment || name == kStartGateway) {
      // The pool task delivers the reply, so returning here skips the deliver below.
      run_on_pool(name, reply);
      return;
    } else {
      result = run_quick(name, args.is_null() ? kNoArguments : args);
    }
  } catch (const std::exception& error) {
    result = failure(error.what());
  } catch (...) {
    result = failure("unexpected error");
  }
  deliver(reply, std::move(result));
}

CommandResult CommandDispatcher::run_quick(std::string_view name, const nlohmann::json& args) {
  Arguments arguments(args);
  if (name == kCopyText) {
    std::string text = arguments.text("text");
    if (arguments.error()) return failure(*arguments.error());
    return from_status(desktop_.copy_text(text));
  }
  if (name == kOpenExternalUrl) {
    std::string url = arguments.text("url");
    if (arguments.error()) return failure(*arguments.error());
    if (std::optional<std::string> rejected = check_http_url(url)) return failure(*rejected);
    return from_status(desktop_.open_url(url));
  }
  if (name == kOpenTerminal) {
    std::string command = arguments.text("command");
    if (arguments.error()) return failure(*arguments.error());
    return from_status(desktop_.open_terminal(command));
  }
  if (name == kSetUnread) {
    std::uint32_t count = arguments.u32("count");
    if (arguments.error()) return failure(*arguments.error());
    desktop_.set_badge(count);
    return success();
  }
  // bounce_dock
  desktop_.request_attention();
  return success();
}

void CommandDispatcher::run_on_pool(std::string_view name, Reply& reply) {
  const bool check = name == kCheckEnvironment;
  // The task owns copies of everything it reads, so it may outlive the dispatcher.
  auto task = [config = config_, check, reply]() {
    CommandResult result;
    try {
      if (check) {
        // The bundled engine lookup only feeds check_environment as a found-or-not flag.
        bool bundled = resolve_bundled_engine(config.resource_dir).has_value();
        result = success(nlohmann::json(to_json(check_environment(bundled, config))));
      } else {
        result = from_status(start_gateway(config.resource_dir, config.process));
      }
    } catch (const std::exception& error) {
      result = failure(error.what());
    } catch (...) {
      result = failure("unexpected error");
    }
    deliver(reply, std::move(result));
  };
  // When the pool refuses the task, the reply is answered here with a failure, so the caller still
  // gets a result.
  if (!pool_.submit(std::move(task))) deliver(reply, failure("the shell is shutting down"));
}

}  // namespace korvel::shell
