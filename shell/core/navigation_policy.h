// What a window's web view may navigate to. Each window's top frame stays on
// the application's origin; a link the user follows elsewhere goes to the
// system's opener, and every other way off the origin (a script, a form, a
// file dropped on the window) is refused. Frames inside the page are theirs
// to navigate.
#pragma once

#include <string_view>

namespace korvel::shell {

// Whether the system opener takes this address from the interface: it starts
// with "http://", "https://", "mailto:" or "tel:" (scheme in any case) and has
// something after the scheme.
bool opener_allows(std::string_view url);

// Whether `url` is on the application's origin, korvel-app://localhost: the
// origin itself, or followed by a path, a query or a fragment.
bool on_app_origin(std::string_view url);

// How the navigation came about (the web view's own classification).
enum class NavigationType {
  LinkClicked,
  FormSubmitted,
  BackForward,
  Reload,
  FormResubmitted,
  Other,
};

enum class NavigationVerdict {
  Allow,
  // Not loaded here; the address is handed to the system's default handler.
  OpenExternally,
  Refuse,
};

struct NavigationRequest {
  std::string_view url;
  // The window's top frame, or a new top-level window the page asks for.
  bool top_frame = true;
  NavigationType type = NavigationType::Other;
  // Started by the user (a click, a key) rather than by a script on its own.
  bool user_gesture = false;
};

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace korvel::shell
