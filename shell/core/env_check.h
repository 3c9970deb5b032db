// What the machine has for running the agent: the versions of node, python and
// the korvel tool, Homebrew, whether the gateway answers and whether the
// application carries its own engine.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "supervisor.h"

namespace korvel::shell {

struct EnvStatus {
  std::optional<std::string> node;
  std::optional<std::string> python;
  bool brew = false;
  std::optional<std::string> korvel;
  bool gateway_running = false;
  bool bundled = false;

  bool operator==(const EnvStatus&) const = default;
};

// Members in the order node, python, brew, korvel, gateway_running, bundled;
// missing versions are null.
nlohmann::ordered_json to_json(const EnvStatus& status);

// Probes the gateway first. When it answers, or when the engine is bundled,
// answers at once without running anything. Otherwise runs four login-shell
// captures one after the other. Blocks; call it on the worker pool.
EnvStatus check_environment(bool bundled, const SupervisorConfig& config = {});

}  // namespace korvel::shell
