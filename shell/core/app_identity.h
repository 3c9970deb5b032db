// Who the application is. Fixed at build time.
#pragma once

#include <string_view>

namespace korvel::shell {

inline constexpr std::string_view kProductName = "Korvel";
inline constexpr std::string_view kAppVersion = "0.1.37";
inline constexpr std::string_view kBundleId = "dev.korvel.desktop";

}  // namespace korvel::shell
