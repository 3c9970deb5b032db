#include "app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <mutex>
#include <memory>
#include <optional>
#include <string>

#include "app_scheme.h"
#include "assets.h"
#include "bridge.h"
#include "core/app_identity.h"
#include "core/appearance.h"
#include "core/dispatcher.h"
#include "core/event_wiring.h"
#include "core/tray_menu.h"
#include "core/window_table.h"
#include "core/worker_pool.h"
#include "gnome_shortcut.h"
#include "gtk_desktop.h"
#include "icon_art.h"
#include "layout.h"
#include "navigation_guard.h"
#include "platform_commands.h"
#include "portal_shortcut.h"
#include "render_policy.h"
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

// The theme the interface last chose, kept so that the next start paints it
// from the first frame (the page tells the shell only once it runs).
std::filesystem::path kept_theme_file() {
  return std::filesystem::path(g_get_user_config_dir()) / "korvel" / "theme";
}

shell::ThemeChoice read_kept_theme() {
  std::ifstream in(kept_theme_file());
  if (!in) return shell::ThemeChoice::System;
  std::string text(64, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return shell::parse_theme_choice(text);
}

// The choice to keep; workers write the latest one, one at a time, so that
// two quick changes leave the second.
std::atomic<shell::ThemeChoice> theme_to_keep{shell::ThemeChoice::System};
std::mutex keeping_theme;

// Runs on a worker: a failed write only costs the next start its first colour.
void keep_theme() {
  const std::lock_guard<std::mutex> lock(keeping_theme);
  const auto choice = theme_to_keep.load();
  std::error_code error;
  const auto file = kept_theme_file();
  std::filesystem::create_directories(file.parent_path(), error);
  const auto partial = std::filesystem::path(file).concat(".partial");
  {
    std::ofstream out(partial, std::ios::trunc);
    out << shell::theme_choice_name(choice) << '\n';
    if (!out) return;
  }
  std::filesystem::rename(partial, file, error);
}

// Actions another launch of the program asks the running one for
// (`korvel-desktop --palette` and so on), and as app.<name> actions.
struct RemoteAction {
  const char* name;
  const char* help;
};
constexpr RemoteAction kRemoteActions[] = {
    {"palette", "Show or hide the palette"},
    {"show", "Show the main window"},
    {"new-chat", "Start a new chat in the main window"},
};

// The way the palette key works on this session, as Settings shows it.
enum class ShortcutWay { None, Portal, X11 };
const char* way_name(ShortcutWay way) {
  switch (way) {
    case ShortcutWay::Portal:
      return "portal";
    case ShortcutWay::X11:
      return "x11";
    case ShortcutWay::None:
      break;
  }
  return "none";
}

class Application {
 public:
  Application() {
    const std::string id(shell::kBundleId);
    app_ = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(app_, "handle-local-options", G_CALLBACK(on_local_options), this);
    for (const auto& action : kRemoteActions) {
      g_application_add_main_option(G_APPLICATION(app_), action.name, 0, G_OPTION_FLAG_NONE,
                                    G_OPTION_ARG_NONE, action.help, nullptr);
      GSimpleAction* simple = g_simple_action_new(action.name, nullptr);
      g_signal_connect(simple, "activate",
                       G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer self) {
                         static_cast<Application*>(self)->run_action(
                             g_action_get_name(G_ACTION(a)));
                       }),
                       this);
      g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(simple));
      g_object_unref(simple);
    }
  }
  ~Application() {
    // Pages and widgets go before the services they call into; the tray and
    // the shortcuts call into all of them.
    tray_.reset();
    portal_.reset();
    shortcut_.reset();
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
      return;
    }
    if (!app->first_action_.empty()) app->run_action(app->first_action_);
  }

  // In the launching process: an action option goes to the running instance
  // when there is one (this process then ends), else it runs once this one
  // has started.
  static gint on_local_options(GApplication* gapp, GVariantDict* options, gpointer self) {
    auto* app = static_cast<Application*>(self);
    const char* wanted = nullptr;
    for (const auto& action : kRemoteActions) {
      if (g_variant_dict_contains(options, action.name)) wanted = action.name;
    }
    if (wanted == nullptr) return -1;
    GError* error = nullptr;
    if (!g_application_register(gapp, nullptr, &error)) {
      std::fprintf(stderr, "korvel: %s\n", error ? error->message : "cannot register");
      if (error) g_error_free(error);
      return 1;
    }
    if (g_application_get_is_remote(gapp)) {
      g_action_group_activate_action(G_ACTION_GROUP(gapp), wanted, nullptr);
      return 0;
    }
    app->first_action_ = wanted;
    return -1;
  }

  void run_action(const std::string& name) {
    if (!started_ || !desktop_) return;
    if (name == "palette") {
      shell::handle_event(shell::ShellEvent::ShortcutPressed, {}, *desktop_);
    } else if (name == "show") {
      shell::handle_event(shell::ShellEvent::Reopen, {}, *desktop_);
    } else if (name == "new-chat") {
      shell::handle_event(shell::ShellEvent::Reopen, {}, *desktop_);
      if (WebWindow* main = desktop_->web_window(shell::kMainWindowLabel)) {
        bridge_->emit(*main, "app://new-chat", nullptr);
      }
    }
  }

  void bind_palette_key();
  void paint_background(WebWindow& window);
  void theme_applied();
  void use_x11_grab(const std::string& portal_error);
  nlohmann::json shell_status() const;
  void tray_state_changed(bool available);

  std::optional<std::string> start();
  void route_call(WebWindow& caller, const std::string& command, const nlohmann::json& args,
                  Answer answer);
  void handle_hook(const std::string& request, HookRespond respond);

  GtkApplication* app_ = nullptr;
  std::string first_action_;
  ShortcutWay shortcut_way_ = ShortcutWay::None;
  std::string shortcut_reason_;
  bool tray_available_ = false;
  bool told_no_tray_ = false;
  bool started_ = false;
  bool failed_ = false;
  std::unique_ptr<Theme> theme_;
  shell::ThemeChoice kept_theme_ = shell::ThemeChoice::System;
  std::unique_ptr<GtkDesktop> desktop_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<NavigationGuard> guard_;
  std::unique_ptr<PlatformCommands> commands_;
  std::unique_ptr<shell::WorkerPool> pool_;
  std::unique_ptr<shell::CommandDispatcher> dispatcher_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<GlobalShortcut> shortcut_;
  std::unique_ptr<PortalShortcut> portal_;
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
  // The kept theme first: each window shows its background from the first frame.
  theme_ = std::make_unique<Theme>([this](const std::string& theme) {
    if (commands_) commands_->emit_all("app://theme", theme);
  });
  kept_theme_ = read_kept_theme();
  if (kept_theme_ != shell::ThemeChoice::System) {
    theme_->set_preference(std::string(shell::theme_choice_name(kept_theme_)));
  }
  theme_->on_applied([this] { theme_applied(); });
  WebKitWebContext* context = webkit_web_context_get_default();
  register_app_scheme(context);
  WebKitWebView* first_view = nullptr;
  for (const auto& config : shell::window_table()) {
    // The windows show pages of one origin: one web process serves both.
    auto& window = desktop_->add_window(std::make_unique<WebWindow>(config, context, first_view));
    if (first_view == nullptr) first_view = window.view();
    paint_background(window);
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
      // This version has shown its window: later start-ups may rely on it.
      note_started();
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

  // (b) The palette shortcut: through the desktop's Global Shortcuts portal
  //     where it has one (Wayland), else an X11 key grab. Without either the
  //     key can still be set in the desktop's own keyboard settings to run
  //     `korvel-desktop --palette` (Settings → Shortcuts shows how).
  if (!shell::to_gtk_accelerator(shell::kPaletteShortcut)) {
    return "cannot parse the shortcut " + std::string(shell::kPaletteShortcut);
  }
  bind_palette_key();

  // (c) The tray icon and its menu; a desktop without a tray is not fatal,
  //     but then nothing may hide the main window out of reach.
  tray_available_ = Tray::host_present();
  tray_ = std::make_unique<Tray>();
  if (auto error = tray_->build({
          .menu_item =
              [this](std::string_view id) {
                shell::handle_event(shell::ShellEvent::MenuItem, id, *desktop_);
              },
          .primary_click =
              [this] { shell::handle_event(shell::ShellEvent::TrayLeftClick, {}, *desktop_); },
          .host_changed = [this](bool available) { tray_state_changed(available); },
      })) {
    warn("the tray icon is not available: " + *error);
    tray_ = nullptr;
    tray_available_ = false;
  }

  // (d) Closing the main window hides it, from its close button or with
  //     Ctrl+W; with no tray to bring it back it is minimised instead, and
  //     the page says so once. The palette has no close button; should the
  //     window manager close it anyway it is hidden too, so the window keeps
  //     existing for the next toggle.
  WebWindow* main = desktop_->web_window(shell::kMainWindowLabel);
  main->on_close_request([this, main] {
    if (!tray_available_) {
      gtk_window_iconify(main->gtk_window());
      if (!told_no_tray_) {
        told_no_tray_ = true;
        bridge_->emit(*main, "app://minimised-instead", nullptr);
      }
      return true;
    }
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

void Application::paint_background(WebWindow& window) {
  window.set_background(shell::window_background(window.transparent(), theme_->dark()));
}

void Application::theme_applied() {
  for (const auto& config : shell::window_table()) {
    if (WebWindow* window = desktop_ ? desktop_->web_window(config.label) : nullptr) {
      paint_background(*window);
    }
  }
  const auto& preference = theme_->preference();
  const auto choice = shell::parse_theme_choice(preference ? *preference : "system");
  if (choice == kept_theme_ || !pool_) return;
  kept_theme_ = choice;
  theme_to_keep = choice;
  pool_->submit(keep_theme);
}

void Application::bind_palette_key() {
  portal_ = std::make_unique<PortalShortcut>();
  portal_->bind(
      {.id = "palette",
       .description = "Show or hide the Korvel palette",
       .preferred_trigger = "CTRL+SHIFT+space"},
      [this] { shell::handle_event(shell::ShellEvent::ShortcutPressed, {}, *desktop_); },
      [this](platform::Status error) {
        if (!error) {
          shortcut_way_ = ShortcutWay::Portal;
          commands_->emit_all("app://shell-status", shell_status());
          return;
        }
        portal_.reset();
        use_x11_grab(*error);
      });
}

void Application::use_x11_grab(const std::string& portal_error) {
  const auto accelerator = shell::to_gtk_accelerator(shell::kPaletteShortcut);
  shortcut_ = std::make_unique<GlobalShortcut>();
  if (auto error = shortcut_->register_press(*accelerator, [this] {
        shell::handle_event(shell::ShellEvent::ShortcutPressed, {}, *desktop_);
      })) {
    shortcut_reason_ = portal_error + "; " + *error;
    warn("the palette shortcut is not available: " + shortcut_reason_);
  } else {
    shortcut_way_ = ShortcutWay::X11;
  }
  commands_->emit_all("app://shell-status", shell_status());
}

void Application::tray_state_changed(bool available) {
  if (available == tray_available_ || !commands_) return;
  tray_available_ = available;
  commands_->emit_all("app://shell-status", shell_status());
}

nlohmann::json Application::shell_status() const {
  // The command a desktop's own shortcut settings should run: the program
  // the launcher starts (an update's `current` link rather than one version).
  std::filesystem::path program = update::own_executable();
  const auto root = update::default_install_root();
  if (program.parent_path().parent_path().parent_path() == root) {
    program = update::installed_program(root);
  }
  gchar* quoted = g_shell_quote(program.c_str());
  const std::string command = std::string(quoted) + " --palette";
  g_free(quoted);
  return {{"shortcut",
           {{"way", way_name(shortcut_way_)},
            {"key", portal_ && !portal_->trigger().empty()
                        ? nlohmann::json(portal_->trigger())
                        : nlohmann::json(*shell::shortcut_label(shell::kPaletteShortcut,
                                                                shell::kHostKeyNotation))},
            {"reason", shortcut_reason_},
            {"command", command},
            {"gnome", gnome_shortcuts_available()}}},
          {"tray", tray_available_}};
}

void Application::route_call(WebWindow& caller, const std::string& command,
                             const nlohmann::json& args, Answer answer) {
  if (command == "app:shell_status") return answer(CallResult::success(shell_status()));
  if (command == "app:add_gnome_shortcut") {
    // Asked for only after the user agreed on the Shortcuts page.
    const auto status = shell_status();
    auto added = add_gnome_shortcut({.name = "Korvel palette",
                                     .command = status["shortcut"]["command"].get<std::string>(),
                                     .binding = "<Control><Shift>space"});
    return answer(added ? CallResult::failure(*added) : CallResult::success(nullptr));
  }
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
// "tray-click", "reopen", "clipboard", "state <label>", "close <label>",
// "iconified <label>". Answers start with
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
  } else if (verb == "close") {
    // As the window's close button.
    WebWindow* window = desktop_->web_window(rest);
    if (!window) return respond("error no window " + rest);
    gtk_window_close(window->gtk_window());
    respond("ok");
  } else if (verb == "iconified") {
    WebWindow* window = desktop_->web_window(rest);
    if (!window) return respond("error no window " + rest);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->gtk_window()));
    const bool iconified =
        gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    respond(std::string("ok ") + (iconified ? "true" : "false"));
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
  // Rendering is decided once the display is open and before the engine or
  // any of our threads start: it may set the engine's switch in the
  // environment, which the engine reads once.
  acceleration_policy();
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
