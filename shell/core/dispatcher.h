// The seven commands the interface calls through the script bridge.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "supervisor.h"
#include "worker_pool.h"

namespace korvel::shell {

struct CommandResult {
  bool ok = false;
  nlohmann::json value;  // null when the command has nothing to return
  std::string error;     // the rejection text when !ok
};

using Reply = std::function<void(CommandResult)>;

class CommandDispatcher {
 public:
  CommandDispatcher(platform::Desktop& desktop, WorkerPool& pool, SupervisorConfig config = {});

  // Whether `name` is one of the seven commands (exact, case-sensitive).
  bool handles(std::string_view name) const;

  // Never throws. Calls `reply` exactly once: synchronously for the five
  // quick commands and for rejected calls, from a worker thread for
  // check_environment and start_gateway. `args` must be a JSON object (null
  // counts as {}); a missing or ill-typed argument is rejected before the
  // command runs. Members the command does not take are ignored.
  void dispatch(std::string_view name, const nlohmann::json& args, Reply reply);

 private:
  CommandResult run_quick(std::string_view name, const nlohmann::json& args);
  void run_on_pool(std::string_view name, Reply& reply);

  platform::Desktop& desktop_;
  WorkerPool& pool_;
  SupervisorConfig config_;
};

}  // namespace korvel::shell
