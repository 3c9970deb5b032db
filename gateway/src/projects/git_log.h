// Recent commits of a folder that is a git repository, read with
// `git log` started directly (argument vector, no shell), with a bounded
// count, output size and time.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::projects {

struct Commit {
  std::string hash;
  std::string subject;
  std::string date;  // committer date, ISO 8601 with its offset
};

struct GitLog {
  bool repository = false;  // git answered with a history
  std::vector<Commit> commits;
};

// The newest `max` commits of the folder's current branch; an empty log when
// the folder is not a repository, git is missing or it takes longer than `timeout`.
GitLog read_git_log(const std::filesystem::path& folder, std::size_t max,
                    std::chrono::milliseconds timeout);

// Parses records of "%H\x1f%s\x1f%cI\x1e" (exposed for tests).
std::vector<Commit> parse_git_log(const std::string& output, std::size_t max);

}  // namespace korvel::projects
