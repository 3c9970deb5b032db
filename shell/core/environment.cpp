/*
 * Holds a child's environment as a list of NAME=value strings that callers read and change without
 * touching the process's own environ. current() copies environ under a process-wide mutex. get,
 * set and unset find an entry by its name followed directly by '='.
 */
#include "environment.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace korvel::shell {
namespace {

std::mutex& environ_mutex() {
  static std::mutex mutex;
  return mutex;
}

bool has_name(std::string_view entry, std::string_view name) {
  // The '=' must come right after the name, so "PATH" does not match "PATHEXT=x", and an entry
  // that is only the bare name never matches.
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

}  // namespace

Environment::Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {}

Environment Environment::current() {
  std::vector<std::string> entries;
  std::lock_guard lock(environ_mutex());
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return Environment(std::move(entries));
}

std::optional<std::string> Environment::get(std::string_view name) const {
  for (const std::string& entry : entries_) {
    if (has_name(entry, name)) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

void Environment::set(std::string_view name, std::string_view value) {
  // Removing every earlier entry first leaves exactly one entry for the name, so get returns the
  // new value.
  unset(name);
  std::string entry(name);
  entry += '=';
  entry += value;
  entries_.push_back(std::move(entry));
}

void Environment::unset(std::string_view name) {
  std::erase_if(entries_, [name](const std::string& entry) { return has_name(entry, name); });
}

}  // namespace korvel::shell
