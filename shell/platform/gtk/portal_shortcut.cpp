/*
 * Binds one global shortcut through the desktop portal on the session D-Bus, as a chain of
 * asynchronous steps on the main loop. bind reads the portal's version property, create_session
 * opens a session, and bind_shortcuts subscribes to Activated and then asks for the binding.
 * CreateSession and BindShortcuts go through request, which listens for the Response signal on the
 * request path before it makes the call; each step's response starts the next one. on_result_ is
 * moved out and cleared before it is called, so it runs at most once. The destructor cancels the
 * shared cancellable, which drops method replies that are still pending.
 */
#include "portal_shortcut.h"

#include <memory>

namespace korvel::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// Milliseconds each portal method call may take before it fails with an error reply.
constexpr int kCallTimeoutMs = 5000;

// Frees the error as well, so it is also called just to dispose of one. A null error gives
// "unknown error".
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

bool cancelled(GError* error) {
  return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// A method reply handed to a member function; dropped when the object went.
struct Pending {
  PortalShortcut* self;
  std::function<void(PortalShortcut*, GVariant*, GError*)> done;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership of the Pending allocated at the call site, so it is freed on every return
  // path.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // In the code shown, only the destructor cancels cancel_, so self would dangle here and done
  // must not run.
  if (cancelled(error)) {
    g_error_free(error);
    return;  // the shortcut object is gone
  }
  // On failure, reply is null and done gets the error and must free it, as both callers do with
  // take_error. The reply is released here, so done must not keep it.
  pending->done(pending->self, reply, error);
  if (reply) g_variant_unref(reply);
}

}  // namespace

PortalShortcut::~PortalShortcut() {
  // Cancelling first makes pending calls finish as CANCELLED, and on_reply then drops them instead
  // of touching this object.
  g_cancellable_cancel(cancel_);
  if (bus_) {
    if (activated_) g_dbus_connection_signal_unsubscribe(bus_, activated_);
    if (response_) g_dbus_connection_signal_unsubscribe(bus_, response_);
    g_object_unref(bus_);
  }
  g_object_unref(cancel_);
}

void PortalShortcut::fail(const std::string& why) {
  // Moving from a std::function leaves it unspecified, so it is cleared explicitly; a later fail
  // or the success path cannot then run it a second time.
  if (auto done = std::move(on_result_)) {
    on_result_ = nullptr;
    done(why);
  }
}

void PortalShortcut::bind(Binding binding, std::function<void()> on_activated,
                          ResultFn on_result) {
  binding_ = std::move(binding);
  on_activated_ = std::move(on_activated);
  on_result_ = std::move(on_result);
  GError* error = nullptr;
  // Synchronous. Without a bus, on_result runs before bind returns.
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) return fail("no session bus: " + take_error(error));
  // Reads the GlobalShortcuts interface's "version" property; when the desktop has no such portal,
  // the call ends with an error reply.
  g_dbus_connection_call(
      bus_, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel_, on_reply,
      new Pending{this, [](PortalShortcut* self, GVariant* reply, GError* failure) {
                    if (!reply) {
                      take_error(failure);
                      return self->fail("the desktop offers no global shortcuts portal");
                    }
                    GVariant* boxed = nullptr;
                    g_variant_get(reply, "(v)", &boxed);
                    // A value that is not uint32 counts as version 0 and fails the check below.
                    const guint32 version = g_variant_is_of_type(boxed, G_VARIANT_TYPE_UINT32)
                                                ? g_variant_get_uint32(boxed)
                                                : 0;
                    g_variant_unref(boxed);
                    if (version < 1) {
                      return self->fail("the global shortcuts portal has an unknown version");
                    }
                    self->create_session();
                  }});
}

void PortalShortcut::request(const char* method,
                             const std::function<GVariant*(const std::string&)>& params,
                             ResponseFn on_response) {
  // The portal answers on /org/freedesktop/portal/desktop/request/<sender>/<token>,
  // <sender> being our unique name without its ':' and with '.' as '_'.
  const std::string token = "korvel" + std::to_string(++tokens_);
  // A unique name such as ":1.42" becomes "1_42" once the +1 skips the ':', giving the path
  // /org/freedesktop/portal/desktop/request/1_42/korvel1.
  std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;
  for (char& c : sender) c = c == '.' ? '_' : c;
  const std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  // Only one request is tracked at a time: a new request replaces the pending callback and the
  // previous Response subscription.
  pending_ = std::move(on_response);
  if (response_) g_dbus_connection_signal_unsubscribe(bus_, response_);
  // Subscribed before the call, so an answer cannot come first.
  response_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalShortcut*>(data);
        // A malformed signal is ignored, and the subscription stays open for the real answer.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        guint32 code = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        // Unsubscribed and zeroed before done runs, because done may start the next request, which
        // sets a new response_ that must not be removed afterwards.
        g_dbus_connection_signal_unsubscribe(self->bus_, self->response_);
        self->response_ = 0;
        if (auto done = std::move(self->pending_)) {
          self->pending_ = nullptr;
          done(code, results);
        }
        // The @ format gave a new reference to results, released only after done has used it.
        g_variant_unref(results);
      },
      this, nullptr);
  g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, method,
                         params(token), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kCallTimeoutMs, cancel_, on_reply,
                         new Pending{this, [what = std::string(method)](
                                               PortalShortcut* self, GVariant* reply,
                                               GError* failure) {
                                       // A successful reply only carries the request object's
                                       // path; the result comes later through Response.
                                       if (reply) return;  // the answer comes as Response
                                       // Clearing pending_ keeps a late Response from running the
                                       // step after a failure is reported.
                                       self->pending_ = nullptr;
                                       self->fail("the global shortcuts portal refused " + what +
                                                  ": " + take_error(failure));
                                     }});
}

void PortalShortcut::create_session() {
  request(
      "CreateSession",
      [](const std::string& token) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        // handle_token fixes the last element of the request path, so the portal's Response lands
        // on the path subscribed in request. The session token comes out as, for example,
        // "korvel_session_korvel1".
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(("korvel_session_" + token).c_str()));
        return g_variant_new("(a{sv})", &options);
      },
      [this](guint32 code, GVariant* results) {
        const gchar* handle = nullptr;
        // Gives a new reference or null. Both string and object-path types are accepted.
        GVariant* value = g_variant_lookup_value(results, "session_handle", nullptr);
        if (value && (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))) {
          handle = g_variant_get_string(value, nullptr);
        }
        // Response code 0 means success, and the handle must also be a valid object path before it
        // is used.
        if (code != 0 || handle == nullptr || !g_variant_is_object_path(handle)) {
          if (value) g_variant_unref(value);
          return fail("the global shortcuts portal did not open a session");
        }
        // Copied before value is released, because handle points into value.
        session_ = handle;
        g_variant_unref(value);
        bind_shortcuts();
      });
}

void PortalShortcut::bind_shortcuts() {
  // Subscribed before BindShortcuts, so a press just after the binding is not missed. The signal
  // is filtered only by sender and path, so the handler checks the session and the id itself.
  activated_ = g_dbus_connection_signal_subscribe(
      bus_, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalShortcut*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const gchar* session = nullptr;
        const gchar* id = nullptr;
        // The & formats borrow strings from parameters, valid only during this callback; the
        // nullptrs skip the timestamp and the options.
        g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
        if (self->session_ == session && self->binding_.id == id && self->on_activated_) {
          self->on_activated_();
        }
      },
      this, nullptr);
  request(
      "BindShortcuts",
      [this](const std::string& token) {
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        GVariantBuilder details;
        g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&details, "{sv}", "description",
                              g_variant_new_string(binding_.description.c_str()));
        g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                              g_variant_new_string(binding_.preferred_trigger.c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", binding_.id.c_str(), &details);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        return g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options);
      },
      [this](guint32 code, GVariant* results) {
        // Code 1 means the user declined in the portal's dialog; any other nonzero code is
        // reported as a failed binding.
        if (code != 0) {
          return fail(code == 1 ? "the global shortcut was declined in the desktop's dialog"
                                : "the global shortcuts portal did not bind the key");
        }
        // The key the desktop settled on, when it tells.
        GVariant* bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
        if (bound) {
          GVariantIter iter;
          g_variant_iter_init(&iter, bound);
          const gchar* id = nullptr;
          GVariant* info = nullptr;
          while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &info)) {
            const gchar* trigger = nullptr;
            // The borrowed trigger string is copied into trigger_ before info is released.
            if (binding_.id == id && g_variant_lookup(info, "trigger_description", "&s", &trigger)) {
              trigger_ = trigger;
            }
            g_variant_unref(info);
          }
          g_variant_unref(bound);
        }
        // Success is reported once, as an empty status.
        if (auto done = std::move(on_result_)) {
          on_result_ = nullptr;
          done(std::nullopt);
        }
      });
}

}  // namespace korvel::gtk
