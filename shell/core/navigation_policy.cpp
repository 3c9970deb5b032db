/*
 * Decides for each web-view navigation whether it loads, goes to the system opener or is refused.
 * The decision rests on case-insensitive prefix tests of the address text.
 */
#include "navigation_policy.h"

#include <algorithm>
#include <cctype>

#include "gateway_contract.h"

namespace korvel::shell {
namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool opener_allows(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (url.size() > scheme.size() && starts_with_nocase(url, scheme)) return true;
  }
  return false;
}

bool on_app_origin(std::string_view url) {
  // Scheme and host compare without regard to case; a port, user info or a
  // longer host name make it another origin.
  if (!starts_with_nocase(url, kAppOrigin)) return false;
  const std::string_view rest = url.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict decide_navigation(const NavigationRequest& request) {
  // Subframes are always allowed; only top-frame loads that leave the origin go on to the checks
  // below.
  if (!request.top_frame || on_app_origin(request.url)) return NavigationVerdict::Allow;
  // Only a link the user clicked reaches the opener; a script or form navigation to the same
  // address is refused.
  if (request.type == NavigationType::LinkClicked && request.user_gesture &&
      opener_allows(request.url)) {
    return NavigationVerdict::OpenExternally;
  }
  return NavigationVerdict::Refuse;
}

}  // namespace korvel::shell
