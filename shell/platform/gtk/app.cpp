#include "app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app_scheme.h"
#include "assets.h"
#include "bridge.h"
#include "core/app_identity.h"
#include "core/dispatcher.h"
#include "core/event_wiring.h"
#include "core/tray_menu.h"
#include "core/window_table.h"
#include "core/worker_pool.h"
#include "gtk_desktop.h"
#include "icon_art.h"
#include "navigation_guard.h"
#include "platform_commands.h"
#include "restart.h"
#include "shortcut.h"
#include "startup_trace.h"
#include "test_hook.h"
#include "theme.h"
#include "tray.h"
#include "update_commands.h"

namespace korvel::gtk {
namespace {

constexpr std::size_t kWorkerThreads = 4;
// Pause between the main page finishing its load and the hidden pages loading.
constexpr guint kHiddenPageDelayMs = 300;

class Application {
 public:
  Application() {
    const std::string id(shell::kBundleId);
    app_ = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  }
  ~Application() {
    // Pages and widgets go before the services they call into.
    hook_.reset();
    updates_.reset();
    dispatcher_.reset();
    pool_.reset();
    commands_.reset();
    bridge_.reset();
    guard_.reset();
    desktop_.reset();
    theme_.reset();
    g_object_unref(app_);
  }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  int run(int argc, char** argv) {
    const int status = g_application_run(G_APPLICATION(app_), argc, argv);
    if (failed_) return 1;
    return desktop_ ? desktop_->exit_code() : status;
  }

  bool restart_requested() const { return desktop_ && desktop_->restart_requested(); }

 private:
  static void on_activate(GApplication*, gpointer self) {
    auto* app = static_cast<Application*>(self);
    if (app->started_) {
      // A second launch of the application lands here.
      shell::handle_event(shell::ShellEvent::Reopen, {}, *app->desktop_);
      return;
    }
    app->started_ = true;
    startup_trace("activate");
    if (auto error = app->start()) {
      std::fprintf(stderr, "error while building Korvel: %s\n", error->c_str());
      app->failed_ = true;
      g_application_quit(G_APPLICATION(app->app_));
    }
  }

  std::optional<std::string> start();
  void route_call(WebWindow& caller, const std::string& command, const nlohmann::json& args,
                  Answer answer);
  void handle_hook(const std::string& request, HookRespond respond);

  GtkApplication* app_ = nullptr;
  bool started_ = false;
  bool failed_ = false;
  std::unique_ptr<Theme> theme_;
  std::unique_ptr<GtkDesktop> desktop_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<NavigationGuard> guard_;
  std::unique_ptr<PlatformCommands> commands_;
  std::unique_ptr<shell::WorkerPool> pool_;
  std::unique_ptr<shell::CommandDispatcher> dispatcher_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<GlobalShortcut> shortcut_;
  std::unique_ptr<TestHook> hook_;
  std::unique_ptr<UpdateCommands> updates_;
};

void warn(const std::string& text) { std::fprintf(stderr, "korvel: warning: %s\n", text.c_str()); }

// Ctrl+W asks the window to close as its close button does. Accelerators come
// before the web view gets the key.
void close_on_ctrl_w(GtkWindow* window) {
  GtkAccelGroup* keys = gtk_accel_group_new();
  gtk_accel_group_connect(
      keys, GDK_KEY_w, GDK_CONTROL_MASK, GtkAccelFlags{},
      g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject* target, guint, GdkModifierType) {
                       gtk_window_close(GTK_WINDOW(target));
                       return TRUE;
                     }),
                     nullptr, nullptr));
  gtk_window_add_accel_group(window, keys);
  g_object_unref(keys);
}

std::optional<std::string> Application::start() {
  // The process lives until quit is chosen, whatever windows are shown.
  g_application_hold(G_APPLICATION(app_));

  // 1. Facilities. Opener, dialogs and notifications are GIO/GTK services
  //    that need no set-up; the process facility is process:restart; the
  //    global shortcut needs keybinder's hook into the display.
  //    The page loads are issued before the rest (theme, commands, workers,
  //    icon): WebKit starts its processes asynchronously, so they overlap.
  //    No page script can call in before start() returns to the main loop.
  GlobalShortcut::init();
  desktop_ = std::make_unique<GtkDesktop>(G_APPLICATION(app_));
  bridge_ = std::make_unique<Bridge>(
      [this](WebWindow& caller, const std::string& command, const nlohmann::json& args,
             Answer answer) { route_call(caller, command, args, std::move(answer)); });
  guard_ = std::make_unique<NavigationGuard>(*desktop_);

  // 2. The embedded interface and both windows.
  if (assets::find(assets::embedded(), "/index.html") == nullptr) {
    return std::string("the interface (index.html) is not embedded in this build");
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  register_app_scheme(context);
  WebKitWebView* first_view = nullptr;
  for (const auto& config : shell::window_table()) {
    // The windows show pages of one origin: one web process serves both.
    auto& window = desktop_->add_window(std::make_unique<WebWindow>(config, context, first_view));
    if (first_view == nullptr) first_view = window.view();
    if (!bridge_->attach(window)) {
      return "cannot attach the script bridge to the " + window.label() + " window";
    }
    guard_->attach(window);
    gtk_application_add_window(app_, window.gtk_window());
    window.on_focus_change([this, &window](bool focused) {
      if (focused) gtk_window_set_urgency_hint(window.gtk_window(), FALSE);
      bridge_->emit(window, "window://focus", {{"focused", focused}});
    });
    // A hidden window's page (the palette) loads once the main window's page
    // is up: both share one web process, and the first screen comes first.
    if (config.visible) {
      window.load(shell::window_url(config));
      gtk_widget_show(GTK_WIDGET(window.gtk_window()));
    } else {
      window.defer_load(shell::window_url(config));
    }
  }
  startup_trace("windows");
  theme_ = std::make_unique<Theme>([this](const std::string& theme) {
    if (commands_) commands_->emit_all("app://theme", theme);
  });
  commands_ = std::make_unique<PlatformCommands>(*desktop_, *bridge_, *theme_, G_APPLICATION(app_));
  pool_ = std::make_unique<shell::WorkerPool>(kWorkerThreads);
  dispatcher_ = std::make_unique<shell::CommandDispatcher>(*desktop_, *pool_);

  // Window icon: the application mark, drawn at start-up; the windows made
  // above get it directly, any made later (dialogs) by default.
  static const auto icon_pixels = assets::app_icon_rgba(128);
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(icon_pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, 128,
                                             128, 128 * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  for (const auto& config : shell::window_table()) {
    if (WebWindow* window = desktop_->web_window(config.label)) {
      gtk_window_set_icon(window->gtk_window(), icon);
    }
  }
  g_object_unref(icon);
  if (WebWindow* main = desktop_->web_window(shell::kMainWindowLabel)) {
    main->on_first_load([this] {
      g_timeout_add(
          kHiddenPageDelayMs,
          +[](gpointer self) -> gboolean {
            for (const auto& config : shell::window_table()) {
              auto* desktop = static_cast<Application*>(self)->desktop_.get();
              if (WebWindow* window = desktop->web_window(config.label)) window->load_deferred();
            }
            return G_SOURCE_REMOVE;
          },
          this);
    });
  }

  // 3. Set-up.
  // (a) Updater: the update:* commands (checks are made by the interface).
  updates_ = std::make_unique<UpdateCommands>(
      *desktop_, [this](std::string_view event, const nlohmann::json& payload) {
        commands_->emit_all(event, payload);
      });

  // (b) The palette shortcut. On Linux a refused grab (Wayland, or another
  //     program holding the keys) leaves the application usable from the tray.
  shortcut_ = std::make_unique<GlobalShortcut>();
  if (const auto accelerator = shell::to_gtk_accelerator(shell::kPaletteShortcut)) {
    if (auto error = shortcut_->register_press(*accelerator, [this] {
          shell::handle_event(shell::ShellEvent::ShortcutPressed, {}, *desktop_);
        })) {
      warn("the palette shortcut is not available: " + *error);
    }
  } else {
    return "cannot parse the shortcut " + std::string(shell::kPaletteShortcut);
  }

  // (c) The tray icon and its menu; a desktop without a tray is not fatal.
  tray_ = std::make_unique<Tray>();
  if (auto error = tray_->build({
          .menu_item =
              [this](std::string_view id) {
                shell::handle_event(shell::ShellEvent::MenuItem, id, *desktop_);
              },
          .primary_click =
              [this] { shell::handle_event(shell::ShellEvent::TrayLeftClick, {}, *desktop_); },
      })) {
    warn("the tray icon is not available: " + *error);
  }

  // (d) Closing the main window hides it, from its close button or with
  //     Ctrl+W. The palette has no close button; should the window manager
  //     close it anyway it is hidden too, so the window keeps existing for
  //     the next toggle.
  WebWindow* main = desktop_->web_window(shell::kMainWindowLabel);
  main->on_close_request([this] {
    return shell::handle_event(shell::ShellEvent::MainCloseRequested, {}, *desktop_).cancel_close;
  });
  close_on_ctrl_w(main->gtk_window());
  if (WebWindow* palette = desktop_->web_window(shell::kPaletteWindowLabel)) {
    palette->on_close_request([palette] {
      palette->hide();
      return true;
    });
  }

  // The application menu's Quit of other platforms: Ctrl+Q in either window.
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                     static_cast<Application*>(self)->desktop_->quit(0);
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(quit));
  g_object_unref(quit);
  const char* quit_keys[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(app_, "app.quit", quit_keys);

  if (TestHook::enabled()) {
    hook_ = std::make_unique<TestHook>();
    if (auto error = hook_->start([this](const std::string& request, HookRespond respond) {
          handle_hook(request, std::move(respond));
        })) {
      return error;
    }
  }
  startup_trace("set-up");
  return std::nullopt;
}

void Application::route_call(WebWindow& caller, const std::string& command,
                             const nlohmann::json& args, Answer answer) {
  if (updates_ && updates_->handle(command, args, answer)) return;
  if (dispatcher_->handles(command)) {
    dispatcher_->dispatch(command, args, [answer](shell::CommandResult result) {
      answer(result.ok ? CallResult::success(std::move(result.value))
                       : CallResult::failure(std::move(result.error)));
    });
    return;
  }
  if (!commands_->handle(caller, command, args, answer)) {
    answer(CallResult::failure("unknown command: " + command));
  }
}

// Requests: "ping", "eval <label> <async function body>", "menu <id>",
// "tray-click", "reopen", "clipboard", "state <label>". Answers start with
// "ok" (then a JSON value) or "error".
void Application::handle_hook(const std::string& request, HookRespond respond) {
  const auto space = request.find(' ');
  const std::string verb = request.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : request.substr(space + 1);
  if (verb == "ping") {
    respond("ok");
  } else if (verb == "menu") {
    shell::handle_event(shell::ShellEvent::MenuItem, rest, *desktop_);
    respond("ok");
  } else if (verb == "tray-click") {
    shell::handle_event(shell::ShellEvent::TrayLeftClick, {}, *desktop_);
    respond("ok");
  } else if (verb == "reopen") {
    shell::handle_event(shell::ShellEvent::Reopen, {}, *desktop_);
    respond("ok");
  } else if (verb == "state") {
    WebWindow* window = desktop_->web_window(rest);
    if (!window) return respond("error no window " + rest);
    respond("ok " + nlohmann::json{{"visible", window->is_visible().value_or(false)},
                                   {"focused", window->is_focused().value_or(false)}}
                        .dump());
  } else if (verb == "clipboard") {
    auto* box = new HookRespond(std::move(respond));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<HookRespond> reply(static_cast<HookRespond*>(data));
          (*reply)("ok " + (text ? nlohmann::json(text) : nlohmann::json()).dump());
        },
        box);
  } else if (verb == "eval") {
    const auto split = rest.find(' ');
    WebWindow* window = desktop_->web_window(rest.substr(0, split));
    if (!window || split == std::string::npos) return respond("error usage: eval <label> <js>");
    const std::string body = rest.substr(split + 1);
    auto* box = new HookRespond(std::move(respond));
    webkit_web_view_call_async_javascript_function(
        window->view(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<HookRespond> reply(static_cast<HookRespond*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            std::string message = error ? error->message : "failed";
            if (error) g_error_free(error);
            for (auto& c : message) c = c == '\n' ? ' ' : c;
            return (*reply)("error " + message);
          }
          char* json = jsc_value_to_json(value, 0);
          (*reply)(std::string("ok ") + (json ? json : "null"));
          g_free(json);
          g_object_unref(value);
        },
        box);
  } else {
    respond("error unknown request " + verb);
  }
}

}  // namespace

int run_application(int argc, char** argv) {
  startup_trace("main");
  // An installed program hands over to a newer version installed by an update.
  hand_over_to_installed_update(argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while building Korvel: cannot open the display\n");
    return 1;
  }
  startup_trace("gtk-init");
  reap_inherited_children();
  bool restart = false;
  int code = 0;
  {
    Application app;
    code = app.run(argc, argv);
    restart = app.restart_requested();
  }
  if (restart) {
    relaunch_into_installed_update(argv);
    reexec_self(argv);
    return 1;
  }
  return code;
}

}  // namespace korvel::gtk
