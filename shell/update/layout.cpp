/*
 * Keeps one folder per version under an install root, moves the `current` link, and at start-up
 * decides whether to replace the running process with a newer installed build. hand_over runs
 * plan_handoff, which picks a newer version only when it is `current` or has a .started mark. Each
 * hand-over to an unstarted version adds one to its .launches count before exec. mark_started
 * writes .started and drops .launches, so a version that reaches the limit without ever starting
 * is passed over. activate_version and remove_old_versions change the folders and the link that
 * these checks read.
 */
#include "layout.h"

#include <linux/close_range.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "semver.h"

namespace korvel::update {
namespace fs = std::filesystem;

namespace {

std::string random_suffix() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::string out;
  for (int i = 0; i < 10; ++i) out += kDigits[device() % 36];
  return out;
}

constexpr const char* kStartedMark = ".started";
constexpr const char* kLaunchesFile = ".launches";
constexpr const char* kHandedOverVariable = "KORVEL_HANDED_OVER";

bool is_executable_file(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// An unset or empty HOME falls back to the password database; when both give nothing, the result
// is the relative path .local/lib/<program name>.
fs::path default_install_root() {
  const char* home = std::getenv("HOME");
  std::string base = home && *home ? home : "";
  if (base.empty()) {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) base = entry->pw_dir;
  }
  return fs::path(base) / ".local" / "lib" / std::string(kProgramName);
}

fs::path installed_program(const fs::path& root) {
  return root / std::string(kCurrentLink) / "bin" / std::string(kProgramName);
}

// The link must hold a bare folder name that parses as a version. A target of 0.2.0 gives "0.2.0".
// /opt/x/0.2.0 or ../0.2.0 has a parent path and gives nothing, as does a missing link or a
// non-link.
std::optional<std::string> current_version(const fs::path& root) {
  std::error_code error;
  const fs::path target = fs::read_symlink(root / std::string(kCurrentLink), error);
  if (error || target.has_parent_path()) return std::nullopt;
  const std::string name = target.filename().string();
  if (!parse_version(name)) return std::nullopt;
  return name;
}

bool is_installed_program(const fs::path& executable) {
  const fs::path bin = executable.parent_path();
  if (bin.filename() != "bin") return false;
  std::error_code error;
  return fs::is_regular_file(bin.parent_path() / std::string(kInstallMarker), error);
}

fs::path own_executable() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self;
}

// Acts only on <root>/<version>/bin/<x> where <version> parses and its parent is the same
// directory as root. fs::equivalent is false when either path is missing, and then nothing is
// written. Writing .started and removing .launches together makes failed_launches report zero from
// then on.
void mark_started(const fs::path& root, const fs::path& executable) {
  std::error_code error;
  const fs::path bin = executable.parent_path();
  const fs::path folder = bin.parent_path();
  if (bin.filename() != "bin" || !parse_version(folder.filename().string())) return;
  if (!fs::equivalent(folder.parent_path(), root, error)) return;
  std::ofstream(folder / kStartedMark) << "started\n";
  fs::remove(folder / kLaunchesFile, error);
}

bool has_started(const fs::path& root, std::string_view version) {
  std::error_code error;
  return fs::exists(root / std::string(version) / kStartedMark, error);
}

// A started version always reports zero; a missing, unreadable, non-numeric or non-positive count
// also reads as zero.
int failed_launches(const fs::path& root, std::string_view version) {
  if (has_started(root, version)) return 0;
  std::ifstream in(root / std::string(version) / kLaunchesFile);
  int count = 0;
  return in >> count && count > 0 ? count : 0;
}

void forget_failed_launches(const fs::path& root, std::string_view version) {
  std::error_code error;
  fs::remove(root / std::string(version) / kLaunchesFile, error);
}

namespace {

// Stores the previous count plus one: the first hand-over writes 1 and the second writes 2, which
// reaches kFailedLaunchLimit. A started version is left alone.
void count_launch(const fs::path& root, const std::string& version) {
  if (has_started(root, version)) return;
  const int count = failed_launches(root, version) + 1;
  std::ofstream(root / version / kLaunchesFile) << count << "\n";
}

// Installed version folders, newest first.
std::vector<std::pair<Version, std::string>> installed_versions(const fs::path& root) {
  std::vector<std::pair<Version, std::string>> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (entry.is_symlink(ignored) || !entry.is_directory(ignored)) continue;
    if (auto v = parse_version(name)) out.emplace_back(*v, name);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return compare_versions(a.first, b.first) > 0;
  });
  return out;
}

}  // namespace

// Walks versions newest first. Example: running 0.1.0, with 0.3.0 as `current` at two failed
// launches and 0.2.0 started. Then 0.3.0 is passed over and recorded in skipped, and 0.2.0's own
// bin path becomes program.
Handoff plan_handoff(const fs::path& root, std::string_view own_version, const fs::path& own_exe) {
  Handoff plan;
  const auto own = parse_version(own_version);
  if (!own) return plan;
  const auto current = current_version(root);
  for (const auto& [version, name] : installed_versions(root)) {
    if (compare_versions(version, *own) <= 0) break;
    if (failed_launches(root, name) >= kFailedLaunchLimit) {
      if (name == current) plan.skipped = name;
      continue;
    }
    // Only `current`, or a version that has started once, is handed over to.
    if (name != current && !has_started(root, name)) continue;
    const fs::path program = root / name / "bin" / std::string(kProgramName);
    if (!is_executable_file(program)) continue;
    std::error_code error;
    // When the best candidate is this very executable there is nothing to hand over to, and older
    // candidates are not tried.
    if (!own_exe.empty() && fs::equivalent(program, own_exe, error)) break;
    plan.program = name == current ? installed_program(root) : program;
    break;
  }
  return plan;
}

std::optional<fs::path> handoff_target(const fs::path& root, std::string_view own_version,
                                       const fs::path& own_exe) {
  return plan_handoff(root, own_version, own_exe).program;
}

void hand_over(const fs::path& root, std::string_view own_version, const fs::path& own_exe,
               char** argv) {
  // The program started by a hand-over does not hand over again.
  if (std::getenv(kHandedOverVariable) != nullptr) {
    unsetenv(kHandedOverVariable);
    return;
  }
  const Handoff plan = plan_handoff(root, own_version, own_exe);
  if (!plan.program) return;
  std::error_code error;
  // canonical resolves the `current` link, so the launch is counted on the real folder:
  // root/current/bin/x becomes root/0.3.0/bin/x, and the name two levels up is 0.3.0.
  const fs::path real = fs::canonical(*plan.program, error);
  // Counted before exec, because once the new image runs, nothing here can record whether it
  // started.
  if (!error) count_launch(root, real.parent_path().parent_path().filename().string());
  // Set just before exec so the new image inherits it and takes the early return above. When exec
  // fails, it is removed again and this process carries on as itself.
  setenv(kHandedOverVariable, "1", 1);
  const std::string why = relaunch(*plan.program, argv);
  unsetenv(kHandedOverVariable);
  std::fprintf(stderr, "korvel: warning: %s; starting this version instead\n", why.c_str());
}

Status activate_version(const fs::path& root, const fs::path& staged, std::string_view version) {
  std::error_code error;
  const std::string name(version);
  const fs::path destination = root / name;
  const fs::path link = root / std::string(kCurrentLink);
  if (fs::exists(fs::symlink_status(destination, error))) {
    if (current_version(root) == name) {
      fs::remove_all(staged, error);
      return std::nullopt;
    }
    // A folder of this version that nothing points to (an interrupted earlier
    // install): the verified tree replaces it.
    fs::remove_all(destination, error);
    if (error) return "cannot replace " + destination.string() + ": " + error.message();
  }
  // The rename moves the whole staged tree in one step, which requires staged to be on the same
  // filesystem as root.
  fs::rename(staged, destination, error);
  if (error)
    return "cannot install the update into " + destination.string() + ": " + error.message();
  const fs::path temporary_link = root / (".current-" + random_suffix());
  fs::create_symlink(name, temporary_link, error);
  if (error) return "cannot link the installed update: " + error.message();
  // rename(2) replaces the old link in one step: `current` always names a
  // complete version.
  fs::rename(temporary_link, link, error);
  if (error) {
    fs::remove(temporary_link, error);
    return "cannot switch to the installed update: " + error.message();
  }
  return std::nullopt;
}

void remove_old_versions(const fs::path& root, const fs::path& running) {
  std::error_code error;
  const auto keep = current_version(root);
  std::optional<std::string> fallback;
  // Example: `current` 0.3.0 has not started yet, while 0.2.0 and 0.1.0 have. Then 0.2.0 is kept
  // as the fallback and 0.1.0 may be removed.
  if (keep && !has_started(root, *keep)) {
    for (const auto& [version, name] : installed_versions(root)) {
      if (name != *keep && has_started(root, name)) {
        fallback = name;
        break;
      }
    }
  }
  fs::path running_real = fs::weakly_canonical(running, error);
  const fs::path root_real = fs::weakly_canonical(root, error);
  for (const auto& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    const bool leftover = name.rfind(".staging-", 0) == 0 || name.rfind(".current-", 0) == 0;
    if (!leftover && (!parse_version(name) || name == keep || name == fallback)) continue;
    std::error_code ignored;
    if (!leftover && entry.is_symlink(ignored)) continue;
    // The folder of the program that is still running stays until it ends.
    const fs::path folder = root_real / name;
    // The folder is kept when all its components lead the running path: root/0.1.0 against
    // root/0.1.0/bin/x reaches folder.end().
    auto [end, _] =
        std::mismatch(folder.begin(), folder.end(), running_real.begin(), running_real.end());
    if (!running.empty() && end == folder.end()) continue;
    fs::remove_all(entry.path(), ignored);
  }
}

std::string relaunch(const fs::path& program, char** argv) {
  std::vector<char*> arguments;
  std::string first = program.string();
  arguments.push_back(first.data());
  if (argv && argv[0]) {
    for (char** arg = argv + 1; *arg; ++arg) arguments.push_back(*arg);
  }
  arguments.push_back(nullptr);
  // The web processes' sockets and the bus connection go with this image.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // close_range above only marks descriptors close-on-exec. If execv fails, they stay open, and
  // this process can go on using them.
  execv(first.c_str(), arguments.data());
  return "cannot start " + first + ": " + std::strerror(errno);
}

}  // namespace korvel::update
