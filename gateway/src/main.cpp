// korvel-devgateway: a local stand-in for the Korvel gateway, for running,
// demonstrating and testing the desktop client.
#include <filesystem>
#include <iostream>
#include <vector>

#include "runner/scripted_agent.h"
#include "runtime/gateway.h"
#include "runtime/options.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // argv[0] is left out, so the first element is the first user argument.
  std::vector<std::string> args(argv + 1, argv + argc);
  // The stand-in coding agent the runner starts on a pseudo-terminal.
  if (!args.empty() && args.front() == korvel::runner::kScriptedAgentFlag) {
    // This mode is checked before option parsing because its arguments are not gateway options.
    return korvel::runner::run_scripted_agent({args.begin() + 1, args.end()});
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // The executable's folder is passed to parse_options when /proc/self/exe can be read, and an
  // empty string otherwise.
  auto parsed =
      korvel::runtime::parse_options(args, ec ? std::string() : exe.parent_path().string());
  if (!parsed.options) {
    std::cerr << "korvel-devgateway: " << parsed.error << "\n" << korvel::runtime::usage();
    // Bad options exit with status 2, and a failed start exits with 1.
    return 2;
  }
  auto& options = *parsed.options;
  if (options.help) {
    std::cout << korvel::runtime::usage();
    return 0;
  }
  if (options.print_version) {
    std::cout << options.config.version << "\n";
    return 0;
  }
  std::string error;
  std::unique_ptr<korvel::runtime::Gateway> gateway;
  try {
    gateway = korvel::runtime::Gateway::create(options.config, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!gateway) {
    std::cerr << "korvel-devgateway: " << error << "\n";
    return 1;
  }
  const auto& cfg = gateway->config();
  // A wildcard bind address is shown as loopback so the printed URL can be opened, and an IPv6
  // address is bracketed as URLs require.
  std::string shown_host = cfg.host == "0.0.0.0" ? "127.0.0.1" : cfg.host;
  if (shown_host.find(':') != std::string::npos) shown_host = "[" + shown_host + "]";
  std::cout << "Korvel gateway on http://" << shown_host << ":" << gateway->port()
            << "/?token=" << cfg.token << "\n";
  if (cfg.ui_dir.empty()) std::cout << "korvel-devgateway: no built interface found (ui/dist)\n";
  std::cout << "korvel-devgateway " << cfg.version << " data in " << cfg.data_dir.string() << "\n";
  std::cout << "listening on " << cfg.host << ":" << gateway->port() << std::endl;
  const int status = gateway->run_until_signal();
  // The process exits with whatever status run_until_signal returns.
  if (status == 0) std::cout << "korvel-devgateway: stopped" << std::endl;
  return status;
}
