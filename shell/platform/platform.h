// The narrow interface between the portable shell and the desktop platform it
// runs on. The GTK/WebKitGTK backend lives in platform/gtk/; a Cocoa/WKWebView
// backend would be one more folder beside it. Nothing here throws: expected
// failures come back as an error text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::platform {

// Empty on success, else a text fit to show (usually the system's message).
using Status = std::optional<std::string>;

// One native window with a web view. Every request may be made from any
// thread; the backend posts it to the UI thread. Failed requests are ignored.
class Window {
 public:
  virtual ~Window() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
  // Queries answer nothing when the window cannot be asked.
  virtual std::optional<bool> is_visible() = 0;
  virtual std::optional<bool> is_focused() = 0;
};

// Desktop services the shell commands and the window wiring rely on.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // The window with this label ("main", "palette"), or nullptr.
  virtual Window* window(std::string_view label) = 0;
  // Runs a task on the UI thread (from any thread).
  virtual void post_to_ui(std::function<void()> task) = 0;
  // Puts exactly this text on the clipboard (empty text empties it).
  virtual Status copy_text(std::string_view text) = 0;
  // Opens a URL with the default handler; does not wait for it.
  virtual Status open_url(std::string_view url) = 0;
  // Opens a local path with its default application; does not wait for it.
  virtual Status open_path(std::string_view path) = 0;
  // Opens the user's terminal emulator running this command line through the
  // user's shell; does not wait for it.
  virtual Status open_terminal(std::string_view command) = 0;
  // Application badge; 0 removes it.
  virtual void set_badge(std::uint32_t count) = 0;
  // Asks for the user's attention on the main window; nothing while it is active.
  virtual void request_attention() = 0;
  // Ends the event loop; the process exits with this code.
  virtual void quit(int exit_code) = 0;
};

}  // namespace korvel::platform
