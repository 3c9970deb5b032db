// Keeps each window's top frame on the application's origin (the rules are
// shell::decide_navigation). A link the user follows off the origin goes to
// the system's opener; a script, a form or a file dropped on the window that
// would load another address leaves the page as it is. Frames inside the page
// are not touched.
//
// WebKitGTK does not say which frame a navigation action is for, so the
// action is only noted when it is asked for. The top frame shows itself at
// the response decision (which knows whether it is the top frame's page) or,
// when no response comes (an unknown host, a refused connection), at
// load-failed, which is about the top frame only. There the off-origin page
// is refused before anything of it is shown, and no error page takes the
// interface's place.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/navigation_policy.h"
#include "platform/platform.h"
#include "web_window.h"

namespace korvel::gtk {

class NavigationGuard {
 public:
  explicit NavigationGuard(platform::Desktop& desktop) : desktop_(desktop) {}
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

  // Watches the window's web view; call before its first load.
  void attach(WebWindow& window);

 private:
  struct Action {
    std::string url;
    shell::NavigationType type;
    bool user_gesture;
  };
  struct Watch {
    NavigationGuard* guard;
    WebWindow* window;
    // Recent navigation actions of any frame, newest last.
    std::deque<Action> actions;
  };

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer watch);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                                 gpointer watch);

  // The verdict on the top frame loading `url`, from the action noted for it
  // (which is then forgotten); carries out an OpenExternally verdict.
  shell::NavigationVerdict judge_top_frame(Watch& watch, const std::string& url);
  // Carries out a verdict; true when the load must not go on.
  bool enforce(Watch& watch, const std::string& url, shell::NavigationVerdict verdict);

  platform::Desktop& desktop_;
  std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace korvel::gtk
