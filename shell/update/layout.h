// Where updates are installed and how the installed program is found.
//
//   <root>/<version>/bin/korvel-desktop     one folder per installed version
//   <root>/<version>/share/korvel-desktop/
//   <root>/current -> <version>              replaced atomically (rename)
//
// <root> is ~/.local/lib/korvel-desktop, writable by the user, so an update
// never needs administrator rights, and a running program's files are never
// overwritten: a new version goes into a new folder and only the link moves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace korvel::update {

inline constexpr std::string_view kProgramName = "korvel-desktop";
inline constexpr std::string_view kCurrentLink = "current";
// Written next to the resources by `cmake --install`; a program that has it
// beside its own folder is an installed one (a build tree has no such file).
inline constexpr std::string_view kInstallMarker = "share/korvel-desktop/VERSION";

// ~/.local/lib/korvel-desktop ($HOME, else the password database).
std::filesystem::path default_install_root();

// <root>/current/bin/korvel-desktop: the path a relaunch goes through.
std::filesystem::path installed_program(const std::filesystem::path& root);

// The version `current` points to, when it points to a valid version folder.
std::optional<std::string> current_version(const std::filesystem::path& root);

// Whether this executable was installed (bin/<name> with the marker beside it)
// rather than run from the build tree.
bool is_installed_program(const std::filesystem::path& executable);

// The running program's own path (resolving /proc/self/exe).
std::filesystem::path own_executable();

// A version proves it works by starting once: it writes <version>/.started
// when its window is up. Until then each hand-over to it is counted in
// <version>/.launches; one that was handed over to this many times without
// starting is passed over.
inline constexpr int kFailedLaunchLimit = 2;

// Writes the started mark when `executable` is <root>/<version>/bin/<name>.
void mark_started(const std::filesystem::path& root, const std::filesystem::path& executable);
// Whether <root>/<version> has started once, and how often it was handed
// over to without starting.
bool has_started(const std::filesystem::path& root, std::string_view version);
int failed_launches(const std::filesystem::path& root, std::string_view version);
// Forgets the failed launches of a version ("Try again").
void forget_failed_launches(const std::filesystem::path& root, std::string_view version);

struct Handoff {
  std::optional<std::filesystem::path> program;  // what to start instead of this program
  std::optional<std::string> skipped;            // the `current` version passed over
};

// What a start-up should hand over to: the newest installed version newer
// than `own_version` that has started once or has not yet failed
// kFailedLaunchLimit times, that is executable, and is not `own_executable`.
// `skipped` names `current` when it was passed over for failing to start.
Handoff plan_handoff(const std::filesystem::path& root, std::string_view own_version,
                     const std::filesystem::path& own_executable);

// The program a start-up should hand over to (plan_handoff's program).
std::optional<std::filesystem::path> handoff_target(const std::filesystem::path& root,
                                                    std::string_view own_version,
                                                    const std::filesystem::path& own_executable);

// The start-up hand-over: unless this process was itself handed over to
// (the environment says so), replaces the process with plan_handoff's
// program, counting the launch. Returns when there is nothing to hand over
// to or starting it failed (a warning on stderr).
void hand_over(const std::filesystem::path& root, std::string_view own_version,
               const std::filesystem::path& own_executable, char** argv);

// Moves an unpacked tree (staged inside <root>) to <root>/<version> and points
// `current` at it with one rename. When <root>/<version> is already what
// `current` points to, the staged tree is dropped and that install is kept.
Status activate_version(const std::filesystem::path& root, const std::filesystem::path& staged,
                        std::string_view version);

// Removes version folders other than `current`'s and the one holding
// `running` (the program that is still executing), and leftover staging
// folders. While `current` has not started once, the newest version that has
// stays too, to fall back on. Best effort.
void remove_old_versions(const std::filesystem::path& root, const std::filesystem::path& running);

// Replaces the process with `program`, same arguments (argv[0] becomes the
// program's path). Descriptors beyond the standard three are closed first.
// Returns only when that fails, with the reason.
std::string relaunch(const std::filesystem::path& program, char** argv);

}  // namespace korvel::update
