#include "restart.h"

#include <dirent.h>
#include <glib.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace korvel::gtk {

void reexec_self(char** argv) {
  // Descriptors (the web processes' IPC sockets, the bus connection) must
  // close with the old image, so its web processes end and the new image can
  // claim the application name again.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  execv(self ? self : "/proc/self/exe", argv);
  std::perror("korvel: restart failed");
  g_free(self);
}

void reap_inherited_children() {
  const pid_t me = getpid();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": comm may hold spaces, so parse after ')'.
    const auto paren = line.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + paren + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (ppid != me) continue;
    g_child_watch_add(
        static_cast<GPid>(pid), [](GPid child, gint, gpointer) { g_spawn_close_pid(child); },
        nullptr);
  }
  closedir(proc);
}

}  // namespace korvel::gtk
