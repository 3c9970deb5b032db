// Locating the packaged engine and starting the gateway.
#include "supervisor.h"

#include <system_error>
#include <vector>

#include "child_process.h"

namespace korvel::shell {
namespace {

bool exists_as_file(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload counts a missing or unreadable path as absent instead of throwing.
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::optional<std::pair<std::filesystem::path, std::filesystem::path>> resolve_bundled_engine(
    const std::filesystem::path& resource_dir) {
  std::filesystem::path node = bundled_node_path(resource_dir);
  std::filesystem::path entry = bundled_entry_path(resource_dir);
  // Both files must be present; otherwise start_gateway falls back to the user's korvel tool.
  if (!exists_as_file(node) || !exists_as_file(entry)) return std::nullopt;
  return std::make_pair(std::move(node), std::move(entry));
}

platform::Status spawn_shell_detached(std::string_view command, const ProcessContext& context) {
  // An unset or empty SHELL uses fallback_shell. The -ilc flags load the user's interactive login
  // setup, the same way shell_capture does.
  std::string shell = context.login_shell().value_or(context.fallback_shell);
  return spawn_detached(shell, {"-ilc", std::string(command)}, context.resolved_environment());
}

platform::Status spawn_bundled_engine(const std::filesystem::path& node,
                                      const std::filesystem::path& entry,
                                      const ProcessContext& context) {
  Environment environment = context.resolved_environment();
  // The packaged node needs the user's tools (git, the coding agents) on its
  // PATH; a desktop launch usually has only the system's minimal one.
  if (std::optional<std::string> path = shell_capture(R"(printf %s "$PATH")", context)) {
    // When the capture gives nothing, the inherited PATH is kept.
    environment.set("PATH", *path);
  }
  // The entry script comes first, so node runs it with "service install" as its arguments.
  std::vector<std::string> arguments{entry.string()};
  for (std::string_view argument : kServiceInstallArguments) arguments.emplace_back(argument);
  return spawn_detached(node.string(), arguments, environment);
}

platform::Status start_gateway(const std::filesystem::path& resource_dir,
                               const ProcessContext& context) {
  // A packaged engine takes precedence over any installed korvel tool.
  if (auto engine = resolve_bundled_engine(resource_dir)) {
    return spawn_bundled_engine(engine->first, engine->second, context);
  }
  return spawn_shell_detached(kServiceInstallCommand, context);
}

}  // namespace korvel::shell
