// One application window: a GtkWindow holding a WebKitWebView, built from a
// row of the window table.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "core/appearance.h"
#include "core/window_table.h"
#include "platform/platform.h"

namespace korvel::gtk {

class WebWindow final : public platform::Window {
 public:
  // The web view uses `context`; its user content manager is its own. With
  // `related`, both views share one web process.
  WebWindow(const shell::WindowConfig& config, WebKitWebContext* context,
            WebKitWebView* related = nullptr);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  WebKitUserContentManager* content_manager() const;

  // The colour the view shows where its page has not painted (yet).
  void set_background(const shell::Rgba& colour);
  bool transparent() const { return transparent_; }

  void load(const std::string& url);
  // Keeps `url` to load later: when the window is first shown, or when
  // load_deferred() is called, whichever comes first.
  void defer_load(std::string url) { deferred_url_ = std::move(url); }
  // Loads the kept page, once; does nothing when none is kept.
  void load_deferred();
  // Called once, when this window's first page has finished loading.
  void on_first_load(std::function<void()> handler) { first_load_handler_ = std::move(handler); }

  // Called on a close request; return true to cancel the close.
  void on_close_request(std::function<bool()> handler) { close_handler_ = std::move(handler); }
  // Called when the window gains or loses focus.
  void on_focus_change(std::function<void(bool)> handler) { focus_handler_ = std::move(handler); }

  void show() override;
  void hide() override;
  void unminimize() override;
  void focus() override;
  std::optional<bool> is_visible() override;
  std::optional<bool> is_focused() override;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  std::string label_;
  bool transparent_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<bool()> close_handler_;
  std::function<void(bool)> focus_handler_;
  std::string deferred_url_;
  std::function<void()> first_load_handler_;
};

}  // namespace korvel::gtk
