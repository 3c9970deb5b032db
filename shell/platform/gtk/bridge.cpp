/*
 * Connects each web window's script messages to the shell's call handler and sends events back
 * into pages. attach registers a reply-capable handler in the bridge world and injects the relay
 * and page scripts for the application's own pages. on_message checks the page address and parses
 * the JSON call, then passes the window, command, arguments and an Answer to the handler. An
 * Answer may be called from any thread; it hops to the UI thread, where PendingReply sends back a
 * single JSON envelope.
 */
#include "bridge.h"

#include "bridge_scripts.h"
#include "core/gateway_contract.h"
#include "ui_thread.h"

namespace korvel::gtk {
namespace {

// Holds a pending reply until it is answered, once, on the UI thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  // A reply still open at destruction is answered with an error, so a call the handler never
  // answers still settles in the page.
  ~PendingReply() {
    if (reply_) {
      webkit_script_message_reply_return_error_message(reply_, "the shell dropped this call");
      webkit_script_message_reply_unref(reply_);
    }
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const CallResult& result) {
    // A second answer is ignored; only the first reaches the page.
    if (!reply_) return;
    // The page receives a JSON string, either {"ok":true,"value":...} or {"ok":false,"error":...}.
    nlohmann::json envelope = {{"ok", result.ok}};
    if (result.ok) {
      envelope["value"] = result.value;
    } else {
      envelope["error"] = result.error;
    }
    // Invalid UTF-8 is replaced instead of raising an exception, so handler output cannot make
    // dump throw.
    const std::string text =
        envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

struct Bridge::Binding {
  Bridge* bridge;
  WebWindow* window;
};

Bridge::Bridge(CallHandler handler) : handler_(std::move(handler)) {}

Bridge::~Bridge() {
  for (const auto& binding : bindings_) {
    // Each connection is found by its binding pointer as user data, which removes only this
    // bridge's handlers; this dereferences every attached window, so those windows must still
    // exist when the bridge is destroyed.
    g_signal_handlers_disconnect_by_data(binding->window->content_manager(), binding.get());
  }
}

bool Bridge::is_own_page(std::string_view uri) {
  const std::string prefix = std::string(shell::kAppOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

bool Bridge::attach(WebWindow& window) {
  WebKitUserContentManager* manager = window.content_manager();
  auto binding = std::make_unique<Binding>(Binding{this, &window});
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), binding.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          manager, kBridgeHandler, kBridgeWorld)) {
    // If registration fails, the connection is undone, the binding is freed and no script is
    // injected.
    g_signal_handlers_disconnect_by_data(manager, binding.get());
    return false;
  }
  // The binding's address is the signal's user data, so it is kept for as long as the bridge
  // lives.
  bindings_.push_back(std::move(binding));

  // Both scripts are limited by the allow list to top frames under the application's origin; the
  // relay runs in the bridge world, and the page script runs in the page's main world.
  const std::string own_pages = std::string(shell::kAppOrigin) + "/*";
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      std::string(relay_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_script_unref(relay);

  WebKitUserScript* page = webkit_user_script_new(
      page_script(window.label()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, page);
  webkit_user_script_unref(page);
  return true;
}

void Bridge::emit(WebWindow& window, std::string_view event, const nlohmann::json& payload) {
  const char* uri = webkit_web_view_get_uri(window.view());
  // Events are dropped silently for a window showing another origin or no page yet; the expression
  // runs in the bridge world, and its result is not awaited.
  if (uri == nullptr || !is_own_page(uri)) return;
  const std::string script = emit_expression(event, payload);
  webkit_web_view_evaluate_javascript(window.view(), script.c_str(),
                                      static_cast<gssize>(script.size()), kBridgeWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* binding = static_cast<Binding*>(data);
  // The last holder of an answer may be a worker thread; the reply and its
  // script context are WebKit objects, released on the UI thread only.
  std::shared_ptr<PendingReply> pending(
      new PendingReply(reply, jsc_value_get_context(value)),
      [](PendingReply* done) { run_on_ui([done] { delete done; }); });
  // Every copy of the Answer shares the PendingReply; when the last copy goes, the reply is
  // deleted on the UI thread and answered with the drop error if it was never answered.
  Answer answer = [pending](CallResult result) {
    run_on_ui([pending, result = std::move(result)] { pending->answer(result); });
  };

  // The handler lives in the bridge world of top-level pages only; the page
  // address check keeps pages from other origins out even if one gets loaded.
  const char* uri = webkit_web_view_get_uri(binding->window->view());
  if (uri == nullptr || !is_own_page(uri)) {
    answer(CallResult::failure("calls are accepted only from the application's own pages"));
    // Every path returns TRUE after answering or after handing the answer on.
    return TRUE;
  }
  nlohmann::json message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // Parsing without exceptions turns bad JSON into a discarded value, which fails the object
    // check below; a non-string message leaves message null.
    message = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    answer(CallResult::failure("malformed call"));
    return TRUE;
  }
  // A missing args member and an explicit null both become an empty object; any other non-object
  // is refused.
  nlohmann::json args = message.value("args", nlohmann::json::object());
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    answer(CallResult::failure("arguments must be an object"));
    return TRUE;
  }
  // The Answer is moved into the handler, which may keep it and answer later from any thread.
  binding->bridge->handler_(*binding->window, message["command"].get<std::string>(), args,
                            std::move(answer));
  return TRUE;
}

}  // namespace korvel::gtk
