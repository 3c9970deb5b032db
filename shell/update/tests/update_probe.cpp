// Stand-in for the installed application in the update tests. It checks,
// installs and relaunches exactly as korvel-desktop does (same Updater, same
// relaunch through <root>/current/bin/korvel-desktop), but reads the
// endpoint, key and install folder from the environment instead of having
// them built in, and may fetch plain http from loopback:
//   KORVEL_UPDATE_ENDPOINT, KORVEL_UPDATE_PUBLIC_KEY, KORVEL_UPDATE_ROOT
// Exit codes: 1 failure (message on stderr), 3 no newer version. On success
// the process becomes the installed program, with the same arguments.
//
// With --launch it plays a start-up instead: the hand-over to a newer
// installed version, then, when this program goes on, a line naming its
// version and the version passed over ("-" for none).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app_identity.h"
#include "layout.h"
#include "updater.h"

int main(int argc, char** argv) {
  using namespace korvel::update;
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  if (argc > 1 && std::string(argv[1]) == "--launch") {
    const std::string root = env("KORVEL_UPDATE_ROOT");
    const std::string version(korvel::shell::kAppVersion);
    hand_over(root, version, own_executable(), argv);
    const auto skipped = plan_handoff(root, version, own_executable()).skipped;
    std::printf("running %s, passed over %s\n", version.c_str(), skipped ? skipped->c_str() : "-");
    return 0;
  }
  UpdaterConfig config;
  config.endpoint = env("KORVEL_UPDATE_ENDPOINT");
  config.public_key = env("KORVEL_UPDATE_PUBLIC_KEY");
  config.current_version = std::string(korvel::shell::kAppVersion);
  config.install_root = env("KORVEL_UPDATE_ROOT");
  config.running_executable = own_executable();
  config.url_policy.allow_loopback_http = true;
  config.manifest_limits.stall_seconds = 2;
  config.archive_limits.stall_seconds = 2;

  const Updater updater(config);
  auto offer = updater.check();
  if (!offer) {
    std::fprintf(stderr, "check failed: %s\n", offer.error().c_str());
    return 1;
  }
  if (!offer->has_value()) {
    std::printf("up to date\n");
    return 3;
  }
  auto program =
      updater.install(**offer, [](std::uint64_t received, std::optional<std::uint64_t> total) {
        std::fprintf(stderr, "progress %llu/%lld\n", static_cast<unsigned long long>(received),
                     total ? static_cast<long long>(*total) : -1LL);
      });
  if (!program) {
    std::fprintf(stderr, "install failed: %s\n", program.error().c_str());
    return 1;
  }
  std::fflush(stdout);
  const std::string why = relaunch(*program, argv);
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}
