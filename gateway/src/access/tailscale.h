// Reading what the `tailscale` command line reports: the node's state from
// `tailscale status --json` and the approval page named in a refusal.
#pragma once

#include <string>
#include <vector>

namespace korvel::access {

// Error codes the settings screen turns into its messages.
inline constexpr const char* kNotInstalled = "tailscale_not_installed";
inline constexpr const char* kNotConnected = "tailscale_not_connected";
inline constexpr const char* kSetupRequired = "tailscale_setup_required";
inline constexpr const char* kFailed = "tailscale_failed";

struct TailnetStatus {
  bool parsed = false;        // the text was a JSON object
  std::string backend_state;  // "Running", "Stopped", "NeedsLogin", "NeedsMachineAuth", ...
  std::string dns_name;       // this machine's name in the tailnet, without the final dot
  std::vector<std::string> addresses;  // tailnet addresses, IPv4 first as reported
  std::string auth_url;                // where to log in, when the node waits for that
};

TailnetStatus parse_status(const std::string& json_text);

// The error code for a node that is not running, and whether the user has
// to finish a set-up step (log in, approve the machine) first.
const char* state_error(const std::string& backend_state);

// The address the tailnet reaches this machine's HTTPS share under.
std::string share_url(const TailnetStatus& status);

// The first https:// address in a text (an approval page named by a
// refusal), without trailing punctuation; empty when there is none.
std::string first_https_url(const std::string& text);

}  // namespace korvel::access
