/*
 * Wraps the git commands a run needs. Each public function builds an argument vector through the
 * local git helper, runs it with run_program, and turns the exit status into a bool, an optional,
 * or a util::Outcome whose failures carry status 409 and git's first message line. A run's branch
 * comes from free_branch_name and its folder from add_worktree. remove_run removes the worktree
 * first, then decides whether the branch may be deleted.
 */
#include "runner/worktree.h"

#include "runner/pty_process.h"
#include "util/text.h"

namespace korvel::runner::git {

namespace {

// "-C" makes git act on `folder` whatever the process's current directory is. Each caller argument
// stays a single argv entry, so names need no quoting.
RunResult git(const fs::path& folder, std::initializer_list<std::string> args) {
  std::vector<std::string> argv{"git", "-C", folder.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, {});
}

// git's own message, first line, for an error text.
std::string reason(const RunResult& r) {
  // When stderr is empty, stdout supplies the message. Only its first line is kept, and an empty
  // text becomes a generic one.
  std::string text = util::trim(r.err.empty() ? r.out : r.err);
  if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  return text.empty() ? "git failed" : text;
}

util::Outcome result(const RunResult& r, int fail_status, const std::string& what) {
  if (r.exit_code == 0) return util::Outcome::ok({});
  return util::Outcome::fail(fail_status, what + ": " + reason(r));
}

// fs::equivalent compares the folders themselves, so two spellings of one folder match. Any error,
// such as a missing path, counts as different.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  return fs::equivalent(a, b, ec1) && !ec1 && !ec2;
}

}  // namespace

// git's top-level path is compared by identity, not text, so a subfolder of a repository is
// rejected. A repository with no commit yet fails the final HEAD check.
bool is_repository_top(const fs::path& folder) {
  auto top = git(folder, {"rev-parse", "--show-toplevel"});
  if (top.exit_code != 0) return false;
  if (!same_folder(util::trim(top.out), folder)) return false;
  return git(folder, {"rev-parse", "--verify", "--quiet", "HEAD"}).exit_code == 0;
}

bool branch_exists(const fs::path& repo, const std::string& branch) {
  return git(repo, {"show-ref", "--verify", "--quiet", "refs/heads/" + branch}).exit_code == 0;
}

std::string free_branch_name(const fs::path& repo, const std::string& task_id) {
  std::string id;
  // Only ASCII letters and digits are kept, then the last 12. Example: task id
  // "t_9f3a-77bc21d0e4a5" filters to "t9f3a77bc21d0e4a5" (17 characters), is cut to
  // "77bc21d0e4a5", and gives "korvel/77bc21d0e4a5".
  for (char c : task_id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (ok) id.push_back(c);
  }
  // Ids end with their random part; keep that.
  if (id.size() > 12) id = id.substr(id.size() - 12);
  if (id.empty()) id = "run";
  const std::string base = "korvel/" + id;
  std::string name = base;
  // Suffixes -2 through -999 are tried in order. After -999 the loop stops and returns that name
  // whether or not it is free.
  for (int n = 2; branch_exists(repo, name) && n < 1000; ++n) name = base + "-" + std::to_string(n);
  return name;
}

// "-b" creates the branch, so a name that already exists makes this fail instead of reusing it.
util::Outcome add_worktree(const fs::path& repo, const std::string& branch, const fs::path& dir) {
  return result(git(repo, {"worktree", "add", "-b", branch, dir.string()}), 409,
                "cannot prepare a worktree");
}

// symbolic-ref fails on a detached HEAD, so rev-parse then supplies the commit id. That id is what
// remove_run compares with a branch name.
std::optional<std::string> current_branch(const fs::path& repo) {
  auto r = git(repo, {"symbolic-ref", "--quiet", "--short", "HEAD"});
  if (r.exit_code == 0) return util::trim(r.out);
  r = git(repo, {"rev-parse", "HEAD"});
  if (r.exit_code == 0) return util::trim(r.out);
  return std::nullopt;
}

std::optional<bool> has_changes(const fs::path& folder) {
  auto r = git(folder, {"status", "--porcelain"});
  if (r.exit_code != 0) return std::nullopt;
  return !util::trim(r.out).empty();
}

// An unreadable state fails the call, while a clean tree succeeds with no commit. "add -A" stages
// new, changed and deleted files alike.
util::Outcome commit_all(const fs::path& worktree, const std::string& message) {
  auto changed = has_changes(worktree);
  if (!changed) return util::Outcome::fail(409, "cannot read the worktree's state");
  if (!*changed) return util::Outcome::ok({});
  auto added = git(worktree, {"add", "-A"});
  if (added.exit_code != 0) return result(added, 409, "cannot record the run's changes");
  auto committed = git(worktree, {"commit", "--quiet", "--no-verify", "-m", message});
  // The retry with an explicit identity follows any commit failure, and its result is the one
  // reported.
  if (committed.exit_code != 0) {
    // Without a configured identity git refuses; the run's commit then names Korvel.
    committed = git(worktree, {"-c", "user.name=Korvel", "-c", "user.email=korvel@localhost",
                               "commit", "--quiet", "--no-verify", "-m", message});
  }
  return result(committed, 409, "cannot record the run's changes");
}

util::Outcome detach(const fs::path& worktree) {
  return result(git(worktree, {"checkout", "--quiet", "--detach"}), 409,
                "cannot release the run's branch");
}

util::Outcome checkout(const fs::path& repo, const std::string& branch) {
  return result(git(repo, {"checkout", "--quiet", branch, "--"}), 409, "cannot switch the branch");
}

util::Outcome remove_worktree(const fs::path& repo, const fs::path& worktree) {
  return result(git(repo, {"worktree", "remove", "--force", worktree.string()}), 409,
                "cannot remove the worktree");
}

util::Outcome delete_branch(const fs::path& repo, const std::string& branch) {
  return result(git(repo, {"branch", "-D", branch}), 409, "cannot delete the branch");
}

util::Outcome remove_run(const fs::path& repo, const fs::path& worktree,
                         const std::string& branch) {
  std::error_code ec;
  // A worktree that is the project folder itself is never removed. When the folder is already
  // gone, prune clears git's stale record instead, and its result is ignored.
  if (!worktree.empty() && !same_folder(worktree, repo)) {
    if (fs::exists(worktree, ec)) {
      if (auto out = remove_worktree(repo, worktree); !out.good()) return out;
    } else {
      git(repo, {"worktree", "prune"});
    }
  }
  // An empty or missing branch counts as done. A branch checked out in the project folder is kept,
  // yet the call still reports success.
  if (branch.empty() || !branch_exists(repo, branch)) return util::Outcome::ok({});
  if (current_branch(repo) == branch) return util::Outcome::ok({});  // the user works on it
  return delete_branch(repo, branch);
}

}  // namespace korvel::runner::git
