// Everything the shell knows about the gateway and the engine, in one place:
// where the gateway listens, how it authenticates, the `korvel` command lines,
// the origin the desktop pages are served from, and where a packaged engine
// sits inside the application's resources.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

// The gateway: HTTP and WebSocket on one IPv4 loopback port.
inline constexpr std::string_view kGatewayHost = "127.0.0.1";
inline constexpr std::uint16_t kGatewayPort = 8766;
inline constexpr std::string_view kGatewayBaseUrl = "http://127.0.0.1:8766";
inline constexpr std::string_view kHealthPath = "/health";
inline constexpr std::string_view kApiPrefix = "/api/";
inline constexpr std::string_view kLiveChannelPath = "/ws";
inline constexpr std::string_view kTokenHeader = "x-korvel-local-token";
inline constexpr std::string_view kTokenQueryParameter = "token";

// Command lines of the user-installed `korvel` tool.
inline constexpr std::string_view kServiceInstallCommand = "korvel service install";
inline constexpr std::string_view kVersionCommand = "korvel --version";
inline constexpr std::string_view kServiceStatusCommand = "korvel service status";
inline constexpr std::string_view kServiceRestartCommand = "korvel service restart";

// The origin both windows load their pages from.
inline constexpr std::string_view kAppScheme = "korvel-app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "korvel-app://localhost";
// The mark the desktop web view adds to its user agent ("KorvelDesktop/<version>").
// It names the desktop page's image loads of local files, which carry neither
// Origin nor Referer from a custom-scheme page.
inline constexpr std::string_view kUserAgentApplication = "KorvelDesktop";

// Packaged engine, relative to the resource directory: a private Node.js and
// the engine's command-line entry. Run as `<node> <entry> service install`.
inline constexpr std::array<std::string_view, 3> kBundledNodeComponents = {"runtime", "bin",
                                                                           "node"};
inline constexpr std::array<std::string_view, 5> kBundledEntryComponents = {
    "runtime", "engine", "dist", "cli", "index.js"};
inline constexpr std::array<std::string_view, 2> kServiceInstallArguments = {"service", "install"};

std::filesystem::path bundled_node_path(const std::filesystem::path& resource_dir);
std::filesystem::path bundled_entry_path(const std::filesystem::path& resource_dir);

// The application's resource directory. On Linux this is $KORVEL_RESOURCE_DIR
// when it is set and not empty, else <directory of the executable>/../share/korvel-desktop
// (the layout of an installed prefix). If the executable's location cannot be
// read, the current directory stands in for it.
std::filesystem::path resource_dir();

// The rule above with its inputs given: `override_dir` is the variable's value
// (if set), `executable` the absolute path of the running program.
std::filesystem::path resource_dir_for(const std::optional<std::string>& override_dir,
                                       const std::filesystem::path& executable);

}  // namespace korvel::shell
