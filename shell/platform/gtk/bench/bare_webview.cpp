// A bare WebKitGTK window: one 980x640 GtkWindow holding one WebKitWebView
// that shows a small static page, with the library's defaults everywhere.
// It is the yardstick the desktop shell's start-up time and memory are
// compared with. Prints, as wall-clock milliseconds since the epoch taken in
// the page:
//   first-script <ms>   the page's first script ran
//   first-render <ms>   the first frame showing the page has been produced
// then idles until SIGINT or SIGTERM, or until the window is closed.
//   korvel_bare_webview
//   KORVEL_HARDWARE_ACCELERATION=never   the engine setting korvel-desktop
//                                        chooses where rendering is in software
//                                        (policy "never", compositing off), for
//                                        a like-for-like figure
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kHandler = "bench";

constexpr const char* kPage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Bare web view</title>
<style>
  body { margin: 0; font: 14px/1.5 sans-serif; background: #f7f7f5; color: #222; }
  main { max-width: 560px; margin: 80px auto; padding: 24px; background: #fff; border-radius: 8px; }
  h1 { font-size: 20px; margin: 0 0 8px; }
</style>
</head>
<body>
<main>
  <h1>Bare web view</h1>
  <p>A static page in a plain WebKitGTK window.</p>
</main>
<script>
  const post = (what) => window.webkit.messageHandlers.bench.postMessage(what + " " + Date.now());
  post("first-script");
  requestAnimationFrame(() => setTimeout(() => post("first-render"), 0));
</script>
</body>
</html>
)html";

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
}

gboolean on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "korvel_bare_webview: cannot open the display\n");
    return 1;
  }
  g_unix_signal_add(SIGINT, on_signal, nullptr);
  g_unix_signal_add(SIGTERM, on_signal, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 980, 640);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  const char* policy = g_getenv("KORVEL_HARDWARE_ACCELERATION");
  const bool never = policy && std::string(policy) == "never";
  // As korvel-desktop does with "never": the engine's switch, before it starts.
  if (never) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  GtkWidget* view = webkit_web_view_new();
  if (never) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  WebKitUserContentManager* manager =
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  g_signal_connect(manager, (std::string("script-message-received::") + kHandler).c_str(),
                   G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, kHandler);

  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_widget_show_all(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  gtk_main();
  if (window) {
    // Ended by a signal: take the window (and the web processes) down cleanly.
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(gtk_main_quit),
                                         nullptr);
    gtk_widget_destroy(window);
  }
  return 0;
}
