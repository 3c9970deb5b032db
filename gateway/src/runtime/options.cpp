/*
 * Turns the command-line arguments into Options in a single pass. Each option with a value accepts
 * "--name value" or "--name=value". The first unknown option, missing value or bad number ends
 * parsing with a message and no Options. After the loop, defaults fill in the data folder, and the
 * UI folder only when --ui-dir was never given.
 */
#include "runtime/options.h"

#include <charconv>
#include <cstdlib>

namespace korvel::runtime {

namespace fs = std::filesystem;

namespace {

fs::path default_data_dir() {
  // XDG_DATA_HOME counts only when it is an absolute path. Otherwise HOME is used, or /tmp when
  // HOME is unset or empty; for example HOME=/home/u gives /home/u/.local/share/korvel-devgateway.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return fs::path(xdg) / "korvel-devgateway";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local/share/korvel-devgateway";
}

// Checks the executable's folder and at most four ancestors for ui/dist/index.html, stopping at
// the root, which is its own parent. Example: an executable in /opt/k/build/bin finds
// /opt/k/ui/dist on the third step.
fs::path find_ui_dir(const std::string& exe_dir) {
  if (exe_dir.empty()) return {};
  fs::path dir = exe_dir;
  for (int i = 0; i < 5 && !dir.empty(); ++i) {
    std::error_code ec;
    if (fs::exists(dir / "ui" / "dist" / "index.html", ec)) return dir / "ui" / "dist";
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  return {};
}

// from_chars must succeed and consume every character, so "80x", " 80", an empty text and values T
// cannot hold are all rejected.
template <typename T>
bool parse_number(const std::string& text, T& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

std::string usage() {
  return "usage: korvel-devgateway [--port N] [--host ADDR] [--data-dir DIR] [--ui-dir DIR]\n"
         "                         [--workspace-dir DIR] [--token TOKEN] [--agent-delay-ms N]\n"
         "                         [--test-hooks] [--scripted-programs]\n"
         "                         [--version-override VERSION]\n"
         "                         [--max-connections N]\n"
         "       korvel-devgateway --version\n";
}

ParseResult parse_options(const std::vector<std::string>& args, const std::string& exe_dir) {
  Options o;
  bool ui_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inline_value;
    // Only arguments starting with "--" are split, at the first '='; "--port=8080" gives name
    // "--port" and value "8080". An inline value may be empty.
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Without an inline value, the next argument is taken whatever it looks like, so "--host
    // --port" makes "--port" the host.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    auto missing = [&] { return ParseResult{std::nullopt, name + " needs a value"}; };

    if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--version") {
      o.print_version = true;
    } else if (name == "--test-hooks") {
      o.config.test_hooks = true;
    } else if (name == "--scripted-programs") {
      o.config.scripted_programs = true;
    } else if (name == "--port") {
      auto v = value();
      if (!v) return missing();
      if (!parse_number(*v, o.config.port)) return {std::nullopt, "invalid port: " + *v};
    } else if (name == "--host") {
      auto v = value();
      if (!v || v->empty()) return missing();
      o.config.host = *v;
    } else if (name == "--data-dir") {
      auto v = value();
      if (!v || v->empty()) return missing();
      // Relative folders are made absolute against the current directory at parse time.
      o.config.data_dir = fs::absolute(*v);
    } else if (name == "--ui-dir") {
      auto v = value();
      if (!v) return missing();
      // An empty value leaves no UI folder, and because ui_given is set, it also skips the search
      // near the executable.
      o.config.ui_dir = v->empty() ? fs::path() : fs::absolute(*v);
      ui_given = true;
    } else if (name == "--workspace-dir") {
      auto v = value();
      if (!v || v->empty()) return missing();
      o.config.workspace_dir = fs::absolute(*v);
    } else if (name == "--token") {
      auto v = value();
      if (!v || v->empty()) return missing();
      o.config.token = *v;
      o.token_given = true;
    } else if (name == "--agent-delay-ms") {
      auto v = value();
      unsigned ms = 0;
      if (!v) return missing();
      // Delays above 60000 ms, one minute, are refused.
      if (!parse_number(*v, ms) || ms > 60000) return {std::nullopt, "invalid delay: " + *v};
      o.config.agent_delay = std::chrono::milliseconds(ms);
    } else if (name == "--max-connections") {
      auto v = value();
      if (!v) return missing();
      // A connection limit of zero is refused as well as any text that is not a number.
      if (!parse_number(*v, o.config.max_connections) || o.config.max_connections == 0)
        return {std::nullopt, "invalid connection count: " + *v};
    } else if (name == "--version-override") {
      auto v = value();
      if (!v || v->empty()) return missing();
      o.config.version = *v;
    } else {
      return {std::nullopt, "unknown option: " + name};
    }
  }
  if (o.config.data_dir.empty()) o.config.data_dir = default_data_dir();
  if (!ui_given) o.config.ui_dir = find_ui_dir(exe_dir);
  return {o, {}};
}

}  // namespace korvel::runtime
