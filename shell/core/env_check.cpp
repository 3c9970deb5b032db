/*
 * Builds the report that check_environment returns and to_json turns into an ordered JSON object.
 * check_environment probes the gateway port first and stops there when something answers, so that
 * case runs no shell at all. A bundled engine also stops there. Otherwise it asks the user's login
 * shell, one capture after another, for node, python, Homebrew and the korvel version.
 */
#include "env_check.h"

namespace korvel::shell {
namespace {

std::string remove_all(std::string text, std::string_view word) {
  // After an erase the search resumes at the same position, because the text that followed the
  // removed word now starts there.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
    text.erase(at, word.size());
  }
  return text;
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const EnvStatus& status) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["node"] = optional_text(status.node);
  json["python"] = optional_text(status.python);
  json["brew"] = status.brew;
  json["korvel"] = optional_text(status.korvel);
  json["gateway_running"] = status.gateway_running;
  json["bundled"] = status.bundled;
  return json;
}

EnvStatus check_environment(bool bundled, const SupervisorConfig& config) {
  EnvStatus status;
  status.bundled = bundled;
  if (gateway_running(config.probe)) {
    status.gateway_running = true;
    return status;
  }
  // A bundled engine needs none of the user's tools, so the four slow login-shell captures are
  // skipped.
  if (bundled) return status;

  const ProcessContext& context = config.process;
  status.node = shell_capture("node --version", context);
  if (std::optional<std::string> python =
          shell_capture("python3 --version || python --version", context)) {
    // Turns "Python 3.12.1" into "3.12.1"; the node and korvel answers are kept as printed.
    status.python = trim(remove_all(*python, "Python "));
  }
  status.brew = shell_capture("command -v brew", context).has_value();
  status.korvel = shell_capture(kVersionCommand, context);
  return status;
}

}  // namespace korvel::shell
