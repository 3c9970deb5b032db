/*
 * Builds and drives one top-level GTK window holding a WebKit view. The constructor applies the
 * window settings and connects three GTK and WebKit signals to static trampolines, which forward
 * to the handlers stored by on_close_request, on_focus_change and on_first_load. The destructor
 * disconnects those trampolines before destroying the widget. Requests from platform::Window go
 * through run_on_ui, while the two queries go through ask_ui, which waits a bounded time for the
 * UI thread's answer.
 */
#include "web_window.h"

#include <gdk/gdkx.h>

#include <future>
#include <utility>

#include "core/app_identity.h"
#include "core/gateway_contract.h"
#include "render_policy.h"
#include "startup_trace.h"
#include "ui_thread.h"

namespace korvel::gtk {
namespace {

// Answers a query on the UI thread; from another thread it waits briefly and
// answers nothing when the UI thread does not respond in time.
template <typename F>
std::optional<bool> ask_ui(F query) {
  // On the UI thread the query runs directly: posting and then blocking would wait on the very
  // loop that has to run it.
  if (on_ui_thread()) return query();
  // Shared ownership keeps the promise alive for a posted task that runs after a timed-out caller
  // has returned.
  auto promise = std::make_shared<std::promise<bool>>();
  auto answer = promise->get_future();
  post_to_ui([promise, query] { promise->set_value(query()); });
  // Two seconds without an answer yields nullopt, the "cannot be asked" result of
  // platform::Window.
  if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

}  // namespace

WebWindow::WebWindow(const shell::WindowConfig& config, WebKitWebContext* context,
                     WebKitWebView* related)
    : label_(config.label), transparent_(config.transparent) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Takes ownership of the floating reference, so the window object stays valid until the
  // destructor's unref, even after gtk_widget_destroy.
  g_object_ref_sink(window_);
  const std::string title(config.title);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_default_size(window_, config.size.width, config.size.height);
  gtk_window_set_decorated(window_, config.decorations);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_keep_above(window_, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
  // skip_taskbar also keeps the window out of pagers.
  gtk_window_set_skip_pager_hint(window_, config.skip_taskbar);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, config.focus_when_shown);
  if (config.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (config.min_size) {
    GdkGeometry hints{};
    hints.min_width = config.min_size->width;
    hints.min_height = config.min_size->height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // A related view takes its context from that view, so context is not used then; the view holds
  // the content manager, which lets the local reference go.
  view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                 "user-content-manager", manager, nullptr))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                 "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Developer tools follow the variable's presence, whatever its value.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("KORVEL_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // The acceleration policy stays at WebKit's default when acceleration_policy() gives none.
  if (const auto policy = acceleration_policy()) {
    webkit_settings_set_hardware_acceleration_policy(settings, *policy);
  }
  webkit_settings_set_user_agent_with_application_details(
      settings, std::string(shell::kUserAgentApplication).c_str(),
      std::string(shell::kAppVersion).c_str());
  if (!config.resizable) {
    // A fixed-size window takes its size from its content.
    gtk_widget_set_size_request(GTK_WIDGET(view_), config.size.width, config.size.height);
  }
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    // Without an RGBA visual the window keeps its default visual, but the view is still made
    // clear.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

WebWindow::~WebWindow() {
  // Handlers are removed before destroy, which can emit signals, so none of them reaches this
  // object while it is being torn down.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

WebKitUserContentManager* WebWindow::content_manager() const {
  return webkit_web_view_get_user_content_manager(view_);
}

void WebWindow::set_background(const shell::Rgba& colour) {
  // Channels arrive as 0 to 255 and GDK takes 0 to 1: 255 becomes 1.0, 128 about 0.502.
  const GdkRGBA rgba{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
  webkit_web_view_set_background_color(view_, &rgba);
}

void WebWindow::load(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

void WebWindow::load_deferred() {
  if (deferred_url_.empty()) return;
  // The kept URL is cleared before loading, so a second call or a later show() loads nothing.
  load(std::exchange(deferred_url_, std::string()));
}

void WebWindow::show() {
  run_on_ui([this] {
    // The deferred page starts loading before the window is shown.
    load_deferred();
    gtk_widget_show(GTK_WIDGET(window_));
  });
}

void WebWindow::hide() {
  run_on_ui([this] { gtk_widget_hide(GTK_WIDGET(window_)); });
}

void WebWindow::unminimize() {
  run_on_ui([this] { gtk_window_deiconify(window_); });
}

void WebWindow::focus() {
  run_on_ui([this] {
    guint32 time = gtk_get_current_event_time();
    // Outside an event handler (shortcut, test hook, another thread) window
    // managers honour a fresh server timestamp rather than "now".
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    // Only X11 windows have a server time to ask; elsewhere GDK_CURRENT_TIME is passed on.
    if (time == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
      time = gdk_x11_get_server_time(gdk_window);
    }
    gtk_window_present_with_time(window_, time);
  });
}

std::optional<bool> WebWindow::is_visible() {
  return ask_ui([this] { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; });
}

std::optional<bool> WebWindow::is_focused() {
  return ask_ui([this] {
    // A hidden window is never reported focused, whatever GTK says about its activity.
    return gtk_widget_get_visible(GTK_WIDGET(window_)) && gtk_window_is_active(window_);
  });
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (startup_trace_on()) {
    // Indexed by the load event, whose values run 0 to 3 in this order.
    static constexpr const char* kNames[] = {"started", "redirected", "committed", "finished"};
    startup_trace("load " + window->label_ + " " + kNames[event]);
  }
  if (event != WEBKIT_LOAD_FINISHED || !window->first_load_handler_) return;
  // Cleared before the call, so the handler runs once and may install a new one.
  std::exchange(window->first_load_handler_, nullptr)();
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // TRUE stops GTK's default delete handling and keeps the window; with no handler, or one
  // returning false, the close goes on.
  return window->close_handler_ && window->close_handler_() ? TRUE : FALSE;
}

void WebWindow::on_active_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->focus_handler_) window->focus_handler_(gtk_window_is_active(window->window_));
}

}  // namespace korvel::gtk
