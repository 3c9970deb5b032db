/*
 * Builds the scripts injected into each window and the expression the shell evaluates to deliver
 * events to a page. The page-world script defines a frozen object with invoke and listen, replaces
 * Notification, and sends new-window links to the system's handler; it talks only through document
 * events whose details are JSON text. The relay script runs in the bridge world. It turns each
 * call event into a message to the native handler and dispatches the parsed reply back under the
 * caller's id. Shell events go the other way: the expression calls the relay's emit function,
 * which re-dispatches the text for the page script to parse.
 */
#include "bridge_scripts.h"

#include <nlohmann/json.hpp>

namespace korvel::gtk {
namespace {

// Calls go from the page world to the bridge world as "korvel:call" events on
// the document and come back as "korvel:reply"; shell events arrive as
// "korvel:event". Details are JSON texts, which cross script worlds intact.
constexpr std::string_view kPageScript = R"JS((function () {
  "use strict";
  if (window.__KORVEL__ || window.top !== window) return;
  const LABEL = __LABEL__;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  function parse(event) {
    if (typeof event.detail !== "string") return null;
    try { return JSON.parse(event.detail); } catch (_) { return null; }
  }

  document.addEventListener("korvel:reply", (event) => {
    const msg = parse(event);
    if (!msg) return;
    const call = pending.get(msg.id);
    if (!call) return;
    pending.delete(msg.id);
    if (msg.ok) call.resolve(msg.value === undefined ? null : msg.value);
    else call.reject(String(msg.error));
  });

  document.addEventListener("korvel:event", (event) => {
    const msg = parse(event);
    if (!msg) return;
    const set = listeners.get(msg.event);
    if (!set) return;
    const payload = msg.payload === undefined ? null : msg.payload;
    for (const handler of [...set]) {
      try { handler(payload); } catch (err) { setTimeout(() => { throw err; }); }
    }
  });

  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let detail;
      try {
        detail = JSON.stringify({ id, command: String(command), args: args === undefined ? {} : args });
      } catch (err) {
        reject(String(err && err.message ? err.message : err));
        return;
      }
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("korvel:call", { detail }));
    });
  }

  function listen(event, handler) {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => { set.delete(entry); };
  }

  Object.defineProperty(window, "__KORVEL__", {
    value: Object.freeze({ label: LABEL, invoke, listen }),
    enumerable: false, configurable: false, writable: false,
  });

  // Native notifications behind the page's Notification interface.
  let permission = "default";
  const known = (value) => (value === "granted" || value === "denied" ? value : "default");
  class KorvelNotification extends EventTarget {
    constructor(title, options) {
      super();
      const opts = options || {};
      this.title = String(title);
      this.body = opts.body === undefined ? "" : String(opts.body);
      const args = { title: this.title, body: this.body };
      if (typeof opts.sound === "string") args.sound = opts.sound;
      invoke("notification:send", args).catch(() => {});
    }
    close() {}
    static get permission() { return permission; }
    static set permission(_) { throw new Error("Readonly property"); }
    static requestPermission(callback) {
      return invoke("notification:request_permission").then((answer) => {
        permission = known(answer);
        if (typeof callback === "function") callback(permission);
        return permission;
      });
    }
  }
  Object.defineProperty(window, "Notification", { value: KorvelNotification, writable: true, configurable: true });
  setTimeout(() => {
    invoke("notification:permission").then((answer) => { permission = known(answer); }, () => {});
  }, 0);

  // Links meant for a new window open in the system's default handler.
  const external = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node && node.localName === "a");
    if (!anchor || !anchor.hasAttribute("href")) return;
    const target = anchor.getAttribute("target");
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(anchor.getAttribute("href"), document.baseURI); } catch (_) { return; }
    if (!external.includes(url.protocol)) return;
    event.preventDefault();
    invoke("opener:open_url", { url: url.href }).catch(() => {});
  });

  if (typeof performance !== "undefined" && performance.mark) performance.mark("korvel-bridge");
})();
)JS";

// The relay keeps no table of pending calls. Each call's id is captured in the promise callbacks
// and copied onto its reply, so replies can come back in any order. The native reply is read as
// JSON {ok, value, error}. A reply that does not parse becomes a failure with "malformed reply",
// and a rejected postMessage becomes a failure carrying its message.
constexpr std::string_view kRelayScript = R"JS((function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const native = handlers && handlers.korvel;
  if (!native || window.top !== window) return;
  const answer = (detail) => document.dispatchEvent(new CustomEvent("korvel:reply", { detail }));
  document.addEventListener("korvel:call", (event) => {
    if (typeof event.detail !== "string") return;
    let msg;
    try { msg = JSON.parse(event.detail); } catch (_) { return; }
    const id = msg.id;
    native.postMessage(JSON.stringify({ command: msg.command, args: msg.args })).then(
      (reply) => {
        let result;
        try { result = JSON.parse(reply); } catch (_) { result = { ok: false, error: "malformed reply" }; }
        answer(JSON.stringify({ id, ok: !!result.ok, value: result.value, error: result.error }));
      },
      (err) => answer(JSON.stringify({ id, ok: false, error: String(err && err.message ? err.message : err) })));
  });
  window.__korvelEmit = (text) => document.dispatchEvent(new CustomEvent("korvel:event", { detail: text }));
})();
)JS";

std::string json_text(const nlohmann::json& value) {
  // ASCII-only output keeps U+2028/U+2029 and invalid UTF-8 out of script text.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The label is inserted as a JSON string literal, so it is quoted and escaped inside the script.
// For example, the label main yields const LABEL = "main";. Only the first "__LABEL__" is
// replaced, and kPageScript holds exactly one.
std::string page_script(std::string_view label) {
  std::string script(kPageScript);
  const std::string marker = "__LABEL__";
  script.replace(script.find(marker), marker.size(), json_text(std::string(label)));
  return script;
}

// The relay script holds no per-window data, so it is returned as it is, without substitution.
std::string_view relay_script() { return kRelayScript; }

// The payload is carried as given, and a null payload reaches the page listeners as null.
std::string emit_expression(std::string_view event, const nlohmann::json& payload) {
  const nlohmann::json message = {{"event", std::string(event)}, {"payload", payload}};
  // The message is encoded twice. It is first dumped to text and then dumped again as a string
  // literal, so __korvelEmit receives the text itself. For event "x" with payload 1, the argument
  // is "{\"event\":\"x\",\"payload\":1}". The && makes the expression do nothing where the relay
  // did not define __korvelEmit.
  return "window.__korvelEmit && window.__korvelEmit(" + json_text(json_text(message)) + ")";
}

}  // namespace korvel::gtk
