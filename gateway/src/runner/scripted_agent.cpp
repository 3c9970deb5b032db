#include "runner/scripted_agent.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace korvel::runner {

namespace {

// Retries partial writes and EINTR, and exits the process on any other write error.
void put(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(1, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ::_exit(141);  // the terminal went away
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads the size from standard input; "unknown" when that is not a terminal.
std::string terminal_size() {
  struct winsize ws {};
  if (::ioctl(0, TIOCGWINSZ, &ws) != 0) return "unknown";
  return std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row);
}

// One line from the terminal without its line end; nothing at end of input.
std::optional<std::string> read_line() {
  // Reads one byte at a time, so no input past the newline is consumed. '\r' is dropped, so
  // "yes\r\n" gives "yes", and a partial last line is still returned at end of input.
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (c == '\n') return line;
    if (c != '\r') line.push_back(c);
  }
}

void step(std::string_view colour, std::string_view text) {
  put(std::string("\x1b[") + std::string(colour) + "m●\x1b[0m " + std::string(text) + "\n");
}

// First line of the prompt, at most 80 bytes cut at a code point.
std::string headline(const std::string& prompt) {
  // When line[80] is a UTF-8 continuation byte, the cut moves back to the start of that code
  // point, so no character is split before "…" is added.
  std::string line = prompt.substr(0, prompt.find('\n'));
  if (line.size() > 80) {
    std::size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut) + "…";
  }
  return line;
}

// Megabytes asked for by "[flood:N]" (1 to 1024), 0 without the marker.
std::size_t flood_megabytes(const std::string& prompt) {
  // "[flood:5]" gives 5, "[flood:]" gives 1 and "[flood:2000]" gives 1024. Digit reading stops
  // once n reaches 100000, so "[flood:1234567]" stops at 123456, finds '7' instead of ']', and
  // gives 0.
  const auto at = prompt.find("[flood:");
  if (at == std::string::npos) return 0;
  std::size_t i = at + 7;
  std::size_t n = 0;
  while (i < prompt.size() && prompt[i] >= '0' && prompt[i] <= '9' && n < 100000) {
    n = n * 10 + static_cast<std::size_t>(prompt[i] - '0');
    ++i;
  }
  if (i >= prompt.size() || prompt[i] != ']') return 0;
  return std::min<std::size_t>(std::max<std::size_t>(n, 1), 1024);
}

void flood(std::size_t megabytes) {
  static const char* const kWords[] = {"コンパイル中", "テスト", "build", "リンク", "解析",
                                       "index",        "変更",   "diff",  "完了",   "check"};
  // Each line has its number in colours 31 to 36 and 6 to 10 words. Lines gather into chunks of
  // about 64 KiB, and the last chunk is sent once the total is reached, so slightly more than
  // `megabytes` MiB is written.
  const std::size_t total = megabytes * 1024 * 1024;
  std::size_t written = 0;
  std::string chunk;
  chunk.reserve(70000);
  // Whole lines only, so the text after the flood starts on a fresh line.
  for (std::size_t line = 0; written < total; ++line) {
    chunk += "\x1b[3";
    chunk += static_cast<char>('1' + line % 6);
    chunk += "m";
    chunk += std::to_string(line);
    chunk += "\x1b[0m ";
    for (std::size_t w = 0; w < 6 + line % 5; ++w) {
      chunk += kWords[(line * 7 + w * 3) % 10];
      chunk += ' ';
    }
    chunk += "✓ ok\n";
    if (chunk.size() >= 65536 || written + chunk.size() >= total) {
      put(chunk);
      written += chunk.size();
      chunk.clear();
    }
  }
}

// Writes to a temporary file, syncs it, closes it and renames it over `file`, so a reader never
// sees a half-written report; on any failure the temporary is removed and the old report stays.
bool write_report(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string_view rest = text;
  bool ok = true;
  while (ok && !rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// The prompt after its turn: answers each line until "exit" or end of input.
int converse() {
  // Empty lines only prompt again; "size" reports the current terminal size, so a resize can be
  // checked without writing into the output.
  for (;;) {
    put("> ");
    auto line = read_line();
    if (!line || *line == "exit") {
      put("\x1b[2mbye\x1b[0m\n");
      return 0;
    }
    if (*line == "size") {
      put("size: " + terminal_size() + "\n");
    } else if (!line->empty()) {
      put("\x1b[36magent:\x1b[0m noted: " + *line + "\n");
    }
  }
}

}  // namespace

// Parsing without exceptions yields a discarded value on bad JSON, which fails the object test;
// both fields must be strings.
std::optional<DoneNotice> parse_done_payload(std::string_view payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto summary = value.find("summary");
  auto report = value.find("report");
  if (summary == value.end() || !summary->is_string() || report == value.end() ||
      !report->is_string()) {
    return std::nullopt;
  }
  return DoneNotice{summary->get<std::string>(), report->get<std::string>()};
}

int run_scripted_agent(const std::vector<std::string>& args) {
  std::string provider = "claude-code", model, effort, prompt;
  // Reads arguments in flag/value pairs; unknown flags are skipped and an unpaired last argument
  // is ignored.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--provider") provider = args[i + 1];
    if (args[i] == "--model") model = args[i + 1];
    if (args[i] == "--effort") effort = args[i + 1];
    if (args[i] == "--prompt") prompt = args[i + 1];
  }
  // A size change is not written into the output (it would stand between the
  // lines of a real session); the agent reports its size when asked ("size").
  std::string label = provider;
  if (!model.empty()) label += " · " + model;
  if (!effort.empty()) label += " · " + effort;
  put("\x1b[1;35mKorvel scripted agent\x1b[0m \x1b[2m(" + label + ")\x1b[0m\n");
  step("36", "Reading the task: " + headline(prompt));
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  step("36", "Working in " + cwd.string());

  // Markers are checked in this order, so "[fail]" ends the run with status 1 before any of the
  // others act.
  if (prompt.find("[fail]") != std::string::npos) {
    step("33", "Running the checks");
    put("\x1b[31m✖ The checks failed: 2 of 5 tests did not pass\x1b[0m\n");
    return 1;
  }
  if (prompt.find("[ask]") != std::string::npos) {
    put("\x1b[1;33m?\x1b[0m Which approach should I take? (type an answer and press Enter)\n> ");
    auto answer = read_line();
    if (!answer) return 0;
    step("36", "Going on with: " + *answer);
  }
  if (const auto mb = flood_megabytes(prompt); mb > 0) {
    step("36", "Building (" + std::to_string(mb) + " MB of output)");
    flood(mb);
  }
  // Never returns on its own; pause() waits until a signal ends the process.
  if (prompt.find("[hang]") != std::string::npos) {
    step("33", "Waiting for a long step…");
    for (;;) ::pause();
  }

  step("36", "Writing the report");
  const auto report = cwd / std::string(kReportName);
  const std::string summary = "Scripted run finished: " + headline(prompt);
  std::string text = "# Report\n\n" + summary + "\n\n## Task\n\n" + prompt + "\n\n## Run\n\n- " +
                     label + "\n- folder: " + cwd.string() + "\n";
  if (!write_report(report, text)) {
    put(std::string("\x1b[31m✖ Cannot write the report: ") + std::strerror(errno) + "\x1b[0m\n");
    return 1;
  }
  nlohmann::json notice{{"summary", summary}, {"report", report.string()}};
  put("\x1b[1;32m✔ Done\x1b[0m — report written to " + std::string(kReportName) + "\n");
  // The notice is dumped compactly with ASCII escapes, and invalid UTF-8 in the prompt is replaced
  // rather than throwing, so the payload is one line without BEL before its closing BEL.
  put(std::string(kDoneMarker) +
      notice.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\x07");
  // The process keeps running after its turn, so the job still accepts input after the done
  // notice.
  return converse();
}

}  // namespace korvel::runner
