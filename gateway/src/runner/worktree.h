// Git operations of runs: a worktree on its own branch for each run in a
// repository, switching the project folder to that branch, and removing
// both. Git is run directly with argument vectors, never through a shell.
// Every call blocks while git runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/outcome.h"

namespace korvel::runner::git {

namespace fs = std::filesystem;

// True when `folder` is the top folder of a git work tree with a commit.
bool is_repository_top(const fs::path& folder);
bool branch_exists(const fs::path& repo, const std::string& branch);
// A branch name for a task's run: "korvel/<short id>", with "-2", "-3", ...
// when that branch exists already.
std::string free_branch_name(const fs::path& repo, const std::string& task_id);
// Creates `branch` at the repository's HEAD and checks it out in `dir`.
util::Outcome add_worktree(const fs::path& repo, const std::string& branch, const fs::path& dir);
// The checked-out branch, or the commit when HEAD is detached; nothing on failure.
std::optional<std::string> current_branch(const fs::path& repo);
// Uncommitted changes (tracked or untracked) in the work tree; nothing on failure.
std::optional<bool> has_changes(const fs::path& folder);
// Commits everything in the worktree to its branch (nothing to do when clean).
util::Outcome commit_all(const fs::path& worktree, const std::string& message);
// Leaves the worktree's files in place but lets go of its branch.
util::Outcome detach(const fs::path& worktree);
util::Outcome checkout(const fs::path& repo, const std::string& branch);
util::Outcome remove_worktree(const fs::path& repo, const fs::path& worktree);
util::Outcome delete_branch(const fs::path& repo, const std::string& branch);
// Removes what a run left in `repo`: its worktree folder (or git's record of
// one already deleted by hand) and its branch. A branch checked out in the
// project folder stays, as does a "worktree" that is the project folder.
util::Outcome remove_run(const fs::path& repo, const fs::path& worktree, const std::string& branch);

}  // namespace korvel::runner::git
