// The release manifest served at the update endpoint:
//   {"version": "0.2.0", "notes": "...", "pub_date": "2025-01-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace korvel::update {

// The platform key of this build in the manifest's `platforms`.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

struct ReleaseEntry {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;        // the archive
  std::string signature;  // minisign signature of the archive (text or its base64)
};

// Reads the manifest and picks the entry of `platform`; fails when the text is
// not a manifest or has no build for that platform.
Expected<ReleaseEntry> parse_manifest(std::string_view json, std::string_view platform);

}  // namespace korvel::update
