// A stand-in coding agent, run by the gateway on a pseudo-terminal in place
// of Claude Code or Codex. It prints its steps in colour, writes a report in
// its working folder, announces that its turn is over and then answers typed
// lines at a "> " prompt until "exit", end of input or a stop signal.
//
// Words in the prompt choose other paths: "[fail]" ends with status 1 after
// some output, "[ask]" asks a question and waits for an answer line,
// "[flood:N]" prints N MB of varied coloured text first, "[hang]" stops
// after its first lines until it is stopped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::runner {

// The command-line switch that selects this mode of the gateway executable.
inline constexpr std::string_view kScriptedAgentFlag = "--scripted-agent";
// The report the agent writes in its working folder.
inline constexpr std::string_view kReportName = "KORVEL_REPORT.md";

// Written (invisibly, as an operating-system command sequence a terminal
// ignores) right after the visible "done" line, followed by a JSON object
// {"summary", "report"} and BEL.
inline constexpr std::string_view kDoneMarker = "\x1b]7733;korvel-done;";

struct DoneNotice {
  std::string summary;
  std::string report;  // absolute path of the report file
};

// Reads the JSON payload that follows kDoneMarker (up to, not including, BEL).
std::optional<DoneNotice> parse_done_payload(std::string_view payload);

// Runs the agent with the arguments after kScriptedAgentFlag; returns the
// process exit status.
int run_scripted_agent(const std::vector<std::string>& args);

}  // namespace korvel::runner
