// The update check and the installation of a newer signed build.
//
// Trust: the manifest is read over HTTPS, but its `version` counts only when
// the archive's signature (made with the built-in key) carries a trusted
// comment naming that same version and this platform, so an old signed build
// cannot be offered again under a new number. Nothing installed changes until
// the whole archive is downloaded, verified and unpacked beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "http.h"
#include "manifest.h"
#include "result.h"
#include "unpack.h"

namespace korvel::update {

struct UpdaterConfig {
  std::string endpoint;    // address of the manifest
  std::string public_key;  // minisign public key (any form parse_public_key takes)
  std::string current_version;
  std::string platform = std::string(kPlatformKey);
  std::filesystem::path install_root;        // see layout.h
  std::filesystem::path running_executable;  // its folder survives clean-up
  UrlPolicy url_policy;
  FetchLimits manifest_limits{
      .stall_seconds = 30, .total = std::chrono::seconds(60), .max_bytes = 1 << 20};
  FetchLimits archive_limits{
      .stall_seconds = 30, .total = std::chrono::minutes(30), .max_bytes = 512ULL << 20};
  ExtractLimits extract_limits;
};

// A newer build on offer (what the interface shows).
struct Offer {
  std::string version;
  std::string current_version;
  std::string date;
  std::string notes;
  std::string url;
  std::string signature;
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // Nothing when the offered version is not newer than the running one; an
  // error for network, manifest, signature or version faults.
  Expected<std::optional<Offer>> check(const CancelToken* cancel = nullptr) const;

  // Downloads, verifies, unpacks and activates the offer; answers the program
  // to relaunch (<root>/current/bin/korvel-desktop).
  Expected<std::filesystem::path> install(const Offer& offer, const ProgressFn& progress = {},
                                          const CancelToken* cancel = nullptr) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  // Parses and checks the offer's signature without the file: key id, global
  // signature, and a trusted comment naming the offered version and platform.
  Status check_offer(const Offer& offer) const;

  UpdaterConfig config_;
};

}  // namespace korvel::update
