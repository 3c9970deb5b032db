/*
 * Turns the resource directory into the paths of the packaged node and the engine entry. It finds
 * that directory from $KORVEL_RESOURCE_DIR or from the running executable's location.
 */
#include "gateway_contract.h"

#include <system_error>

#include "environment.h"

namespace korvel::shell {
namespace {

template <std::size_t N>
std::filesystem::path join(std::filesystem::path base,
                           const std::array<std::string_view, N>& components) {
  for (std::string_view component : components) base /= component;
  return base;
}

}  // namespace

std::filesystem::path bundled_node_path(const std::filesystem::path& resource_dir) {
  return join(resource_dir, kBundledNodeComponents);
}

std::filesystem::path bundled_entry_path(const std::filesystem::path& resource_dir) {
  return join(resource_dir, kBundledEntryComponents);
}

std::filesystem::path resource_dir_for(const std::optional<std::string>& override_dir,
                                       const std::filesystem::path& executable) {
  // An empty override counts as unset.
  if (override_dir && !override_dir->empty()) return *override_dir;
  // For /usr/bin/korvel-desktop this gives /usr/share/korvel-desktop; lexically_normal folds the
  // ".." without touching the disk.
  return (executable.parent_path() / ".." / "share" / "korvel-desktop").lexically_normal();
}

std::filesystem::path resource_dir() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // If /proc/self/exe cannot be read, the current directory is used instead. A file name is
  // appended so that parent_path gives that directory back.
  if (error) executable = std::filesystem::current_path(error) / "korvel-desktop";
  return resource_dir_for(Environment::current().get("KORVEL_RESOURCE_DIR"), executable);
}

}  // namespace korvel::shell
