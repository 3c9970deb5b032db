// Waited-for runs of the user's login shell and the parsing of their output.
#include <string>
#include <vector>

#include "child_process.h"
#include "supervisor.h"

namespace korvel::shell {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A UTF-8 continuation byte has the bit pattern 10xxxxxx.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// An explicit environment is copied; without one, the process's current environment is used.
Environment ProcessContext::resolved_environment() const {
  return environment ? *environment : Environment::current();
}

std::optional<std::string> ProcessContext::login_shell() const {
  std::optional<std::string> shell = resolved_environment().get("SHELL");
  // An empty SHELL counts as unset, so the caller goes to the fallback shell instead of trying to
  // run an empty program name.
  if (shell && shell->empty()) return std::nullopt;
  return shell;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid; checking this first keeps the reads
    // below in bounds.
    if (i + length > text.size()) return false;
    // The second byte's allowed range depends on the lead byte, and later bytes only need to be
    // continuation bytes; for example E0 80 80 fails because 80 is below A0.
    auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (!continuation(static_cast<unsigned char>(text[i + k]))) return false;
    }
    i += length;
  }
  return true;
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> last_nonblank_line(std::string_view output) {
  std::size_t end = output.size();
  while (true) {
    // Walks lines from the end backward; for "a\nb\n\n" the two empty trailing lines are skipped
    // and "b" is returned.
    std::size_t newline = end == 0 ? std::string_view::npos : output.rfind('\n', end - 1);
    std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = output.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string trimmed = trim(line);
    if (!trimmed.empty()) return trimmed;
    // Only blank lines were found, which includes empty output.
    if (newline == std::string_view::npos) return std::nullopt;
    end = newline;
  }
}

std::optional<std::string> run_capture(const std::string& program, const std::string& arg1,
                                       const std::string& arg2, const ProcessContext& context) {
  std::optional<ChildRun> run =
      run_and_collect(program, {arg1, arg2}, context.resolved_environment(), context.capture_limit);
  // An exit by signal leaves exit_status empty, which also compares unequal to zero and fails the
  // capture.
  if (!run || run->exit_status != 0 || !is_valid_utf8(run->output)) return std::nullopt;
  return last_nonblank_line(run->output);
}

std::optional<std::string> shell_capture(std::string_view command, const ProcessContext& context) {
  const std::string text(command);
  if (std::optional<std::string> shell = context.login_shell()) {
    // The login shell runs interactive and login (-ilc); if it cannot start, times out, exits
    // non-zero, prints invalid UTF-8 or prints only blank lines, the fallback shell is tried with
    // -lc.
    if (std::optional<std::string> line = run_capture(*shell, "-ilc", text, context)) return line;
  }
  return run_capture(context.fallback_shell, "-lc", text, context);
}

}  // namespace korvel::shell
