// The set of environment variables a child process is started with.
//
// The shell never changes its own environment. Routines that start programs
// take an Environment value instead of reading getenv() on their own, so a
// caller (or a test) can hand a child a different SHELL or PATH without
// touching process-wide state that other threads read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

class Environment {
 public:
  Environment() = default;
  // Entries of the form "NAME=value".
  explicit Environment(std::vector<std::string> entries);

  // A copy of this process's environment, taken under a lock.
  static Environment current();

  // The value of a variable, or nothing when it is not set.
  std::optional<std::string> get(std::string_view name) const;
  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);

  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

}  // namespace korvel::shell
