#include "navigation_guard.h"

#include <cstdio>

namespace korvel::gtk {
namespace {

// Navigation actions kept for the top frame's next load start; the others
// (frames inside the page) are forgotten as newer ones come.
constexpr std::size_t kKeptActions = 16;

shell::NavigationType navigation_type(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return shell::NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return shell::NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return shell::NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return shell::NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return shell::NavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return shell::NavigationType::Other;
}

}  // namespace

NavigationGuard::~NavigationGuard() {
  for (const auto& watch : watches_) {
    g_signal_handlers_disconnect_by_data(watch->window->view(), watch.get());
  }
}

void NavigationGuard::attach(WebWindow& window) {
  auto watch = std::make_unique<Watch>(Watch{this, &window, {}});
  WebKitWebView* view = window.view();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), watch.get());
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), watch.get());
  watches_.push_back(std::move(watch));
}

bool NavigationGuard::enforce(Watch& watch, const std::string& url,
                              shell::NavigationVerdict verdict) {
  if (verdict == shell::NavigationVerdict::Allow) return false;
  if (verdict == shell::NavigationVerdict::OpenExternally) {
    if (auto error = desktop_.open_url(url)) {
      std::fprintf(stderr, "korvel: warning: cannot open a link of the %s window: %s\n",
                   watch.window->label().c_str(), error->c_str());
    }
  }
  return true;
}

shell::NavigationVerdict NavigationGuard::judge_top_frame(Watch& watch, const std::string& url) {
  // Without a noted action (a redirect's target, a load the shell itself
  // asked for) nothing says the user chose to follow it.
  shell::NavigationRequest request{url, true, shell::NavigationType::Other, false};
  for (auto it = watch.actions.rbegin(); it != watch.actions.rend(); ++it) {
    if (it->url == url) {
      request.type = it->type;
      request.user_gesture = it->user_gesture;
      watch.actions.erase(std::next(it).base());
      break;
    }
  }
  const auto verdict = shell::decide_navigation(request);
  enforce(watch, url, verdict);
  return verdict;
}

gboolean NavigationGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (uri == nullptr ||
        watch.guard->judge_top_frame(watch, uri) == shell::NavigationVerdict::Allow) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) return FALSE;
  Action noted{uri, navigation_type(webkit_navigation_action_get_navigation_type(action)),
               webkit_navigation_action_is_user_gesture(action) != FALSE};

  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A new top-level window. The shell opens no windows of its own, so only
    // a link to the web, mail or phone leaves, for the system's handler.
    const auto verdict =
        shell::decide_navigation({noted.url, true, noted.type, noted.user_gesture});
    if (!watch.guard->enforce(watch, noted.url, verdict)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  watch.actions.push_back(std::move(noted));
  if (watch.actions.size() > kKeptActions) watch.actions.pop_front();
  return FALSE;
}

gboolean NavigationGuard::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                         GError*, gpointer data) {
  // The application's own pages fail as usual. Another address that never
  // answered (or was refused above) leaves the page as it was, with no
  // error page in its place; a link the user followed there still opens.
  if (failing_uri == nullptr || shell::on_app_origin(failing_uri)) return FALSE;
  auto& watch = *static_cast<Watch*>(data);
  watch.guard->judge_top_frame(watch, failing_uri);
  return TRUE;
}

}  // namespace korvel::gtk
