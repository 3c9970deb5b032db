/*
 * Answers requests on the application's scheme from the embedded interface. serve accepts only
 * URIs under the application's origin, looks the path up among the embedded assets and inflates
 * it. It then hands the bytes to finish_with_status, which builds the WebKit response with its
 * status, content type and, for the root document alone, a Content-Security-Policy header.
 * register_app_scheme installs serve on a web context and marks the scheme secure and
 * CORS-enabled.
 */
#include "app_scheme.h"

#include <optional>
#include <string>

#include "assets.h"
#include "core/gateway_contract.h"
#include "startup_trace.h"

namespace korvel::gtk {
namespace {

// The policy of the root document, read once from the embedded interface.
const std::optional<std::string>& root_document_policy() {
  // A function-local static, so the policy is computed on the first call and reused after that;
  // when page_policy yields nothing, no policy header is ever sent.
  static const std::optional<std::string> policy = assets::page_policy(assets::embedded());
  return policy;
}

void finish_with_status(WebKitURISchemeRequest* request, int status, const char* reason,
                        std::string body, const char* content_type,
                        const std::optional<std::string>& policy = std::nullopt) {
  // g_bytes_new copies body, so the string may be freed when this returns; the local references to
  // bytes, stream and response are released at the end.
  auto* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // Pages see the type in the response headers too (fetch, service workers).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type);
  if (policy) soup_message_headers_replace(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only the application's host is served; korvel-app://elsewhere/ is not ours.
  const std::string own_prefix = std::string(shell::kAppOrigin) + "/";
  if (uri == nullptr || std::string_view(uri).substr(0, own_prefix.size()) != own_prefix) {
    finish_with_status(request, 404, "Not Found", "not found", "text/plain");
    return;
  }
  // A request with no path is looked up as the root, /.
  const assets::Asset* asset = assets::find(assets::embedded(), path ? path : "/");
  if (asset == nullptr) {
    finish_with_status(request, 404, "Not Found", "not found", "text/plain");
    return;
  }
  const gint64 inflate_start = g_get_monotonic_time();
  // The inflation is timed only to feed the trace; a failed inflate gives an empty optional, which
  // is answered below with a 500.
  auto bytes = assets::inflate(*asset);
  if (startup_trace_on()) {
    startup_trace("serve " + std::string(asset->path) + " " + std::to_string(asset->size) + " " +
                  std::to_string(g_get_monotonic_time() - inflate_start) + "us");
  }
  if (!bytes) {
    finish_with_status(request, 500, "Internal Server Error", "damaged asset", "text/plain");
    return;
  }
  const std::string type(asset->content_type);
  // Only the root document gets the cached policy header; every other asset is served without one.
  const bool root_document = asset->path == "index.html";
  finish_with_status(request, 200, "OK", std::move(*bytes), type.c_str(),
                     root_document ? root_document_policy() : std::nullopt);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  const std::string scheme(shell::kAppScheme);
  // No user data or destroy notify is given, so serve always receives a null gpointer.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvel::gtk
