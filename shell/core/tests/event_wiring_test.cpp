/*
 * Checks handle_event, which turns a shell event and a menu id into calls on the named windows of
 * a desktop, plus an outcome. Each case sets up a main and a palette window on a fake desktop,
 * each with answers for the visibility and focus queries or left out altogether. It then compares
 * the exact ordered list of recorded calls and the cancel_close and quit_code fields of the
 * outcome. The table covers the toggle rules: a visible palette hides whether or not it has focus,
 * the main window hides only when it is both visible and focused, and a failed query counts as
 * false.
 */
#include <gtest/gtest.h>

#include "event_wiring.h"
#include "fake_desktop.h"
#include "window_ops.h"

namespace korvel::shell {
namespace {

using testing::FakeDesktop;
using Calls = std::vector<std::string>;

// Window states: visible / focused answers (nothing = the query fails).
struct WindowState {
  std::optional<bool> visible;
  std::optional<bool> focused;
};
// Each constant gives the query answers for a window; kQueriesFail makes both queries return
// nothing.
constexpr WindowState kHidden{false, false};
constexpr WindowState kVisibleUnfocused{true, false};
constexpr WindowState kVisibleFocused{true, true};
constexpr WindowState kQueriesFail{std::nullopt, std::nullopt};

struct EventCase {
  const char* name;
  ShellEvent event;
  const char* menu_id;
  std::optional<WindowState> main;     // nothing: the window does not exist
  std::optional<WindowState> palette;  // nothing: the window does not exist
  Calls expected_calls;
  EventOutcome expected_outcome;
};

// The order used to bring a window to the front: show, then unminimize, then focus.
const Calls kShowMain = {"main.show", "main.unminimize", "main.focus"};
// A tray click queries main for visibility and then for focus before deciding.
const Calls kMainQueries = {"main.is_visible", "main.is_focused"};

// Takes `a` by value so it can append to that copy and return it.
Calls concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EventWiring, MapsEachEventOntoTheWindowOperations) {
  // An outcome of {} expects the default one. Only the quit item and a close request set fields:
  // quit gives code 0 without cancelling, and a close request cancels the close with no quit code.
  // Menu ids compare case-sensitively, so "Quit" does nothing, and show_main fronts main without
  // querying it.
  const EventCase cases[] = {
      {"shortcut shows hidden palette",
       ShellEvent::ShortcutPressed,
       "",
       kHidden,
       kHidden,
       {"palette.is_visible", "palette.show", "palette.focus"},
       {}},
      {"shortcut hides palette even when unfocused",
       ShellEvent::ShortcutPressed,
       "",
       kHidden,
       kVisibleUnfocused,
       {"palette.is_visible", "palette.hide"},
       {}},
      {"failed palette query counts as hidden",
       ShellEvent::ShortcutPressed,
       "",
       kHidden,
       kQueriesFail,
       {"palette.is_visible", "palette.show", "palette.focus"},
       {}},
      {"shortcut without palette", ShellEvent::ShortcutPressed, "", kHidden, std::nullopt, {}, {}},
      {"shortcut release ignored", ShellEvent::ShortcutReleased, "", kHidden, kHidden, {}, {}},
      {"tray click hides focused main",
       ShellEvent::TrayLeftClick,
       "",
       kVisibleFocused,
       kHidden,
       concat(kMainQueries, {"main.hide"}),
       {}},
      {"tray click fronts unfocused main",
       ShellEvent::TrayLeftClick,
       "",
       kVisibleUnfocused,
       kHidden,
       concat(kMainQueries, kShowMain),
       {}},
      {"tray click shows hidden main",
       ShellEvent::TrayLeftClick,
       "",
       kHidden,
       kHidden,
       concat(kMainQueries, kShowMain),
       {}},
      {"failed main queries count as false",
       ShellEvent::TrayLeftClick,
       "",
       kQueriesFail,
       kHidden,
       concat(kMainQueries, kShowMain),
       {}},
      {"focused but reported hidden is shown",
       ShellEvent::TrayLeftClick,
       "",
       WindowState{false, true},
       kHidden,
       concat(kMainQueries, kShowMain),
       {}},
      {"other tray mouse events ignored", ShellEvent::TrayOtherMouse, "", kHidden, kHidden, {}, {}},
      {"menu show_main",
       ShellEvent::MenuItem,
       "show_main",
       kVisibleFocused,
       kHidden,
       kShowMain,
       {}},
      {"menu toggle_palette",
       ShellEvent::MenuItem,
       "toggle_palette",
       kHidden,
       kVisibleFocused,
       {"palette.is_visible", "palette.hide"},
       {}},
      {"menu quit",
       ShellEvent::MenuItem,
       "quit",
       kHidden,
       kHidden,
       {"quit 0"},
       EventOutcome{false, 0}},
      {"unknown menu id", ShellEvent::MenuItem, "Quit", kHidden, kHidden, {}, {}},
      {"close request hides main",
       ShellEvent::MainCloseRequested,
       "",
       kVisibleFocused,
       kHidden,
       {"main.hide"},
       EventOutcome{true, std::nullopt}},
      {"reopen shows main", ShellEvent::Reopen, "", kHidden, kHidden, kShowMain, {}},
      {"reopen without main", ShellEvent::Reopen, "", std::nullopt, kHidden, {}, {}},
  };
  // A window left out of a case is never added, so the desktop's lookup for it gives null and the
  // case expects no call on that window.
  for (const EventCase& c : cases) {
    FakeDesktop desktop;
    if (c.main) {
      auto& main = desktop.add_window("main");
      main.visible = c.main->visible;
      main.focused = c.main->focused;
    }
    if (c.palette) {
      auto& palette = desktop.add_window("palette");
      palette.visible = c.palette->visible;
      palette.focused = c.palette->focused;
    }
    EventOutcome outcome = handle_event(c.event, c.menu_id, desktop);
    EXPECT_EQ(desktop.calls(), c.expected_calls) << c.name;
    EXPECT_EQ(outcome.cancel_close, c.expected_outcome.cancel_close) << c.name;
    EXPECT_EQ(outcome.quit_code, c.expected_outcome.quit_code) << c.name;
  }
}

}  // namespace
}  // namespace korvel::shell
