// Connections: local projects, outside services and chat channels.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "connections/catalogue.h"
#include "connections/google_flow.h"
#include "connections/pkce.h"
#include "connections/registry.h"
#include "http/access_policy.h"
#include "routes/routes.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

// A failed outcome becomes an error answer with its own status and text, and a good one becomes an
// ok answer carrying its body.
Response answer(const util::Outcome& out) {
  if (!out.good()) return http::error_response(out.status, out.error);
  return http::ok_response(out.body);
}

// The page the browser shows at the end of a Google authorisation.
Response auth_page(int status, const std::string& title, const std::string& text) {
  Response res;
  res.status = status;
  res.content_type = "text/html; charset=utf-8";
  // Nothing of this page is cached, and its policy allows only inline style; each text is escaped
  // because error texts from the query reach it.
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  res.body = "<!doctype html><meta charset=\"utf-8\"><title>Korvel: " + util::html_escape(title) +
             "</title><body style=\"font-family:sans-serif;margin:3em\"><h1>" +
             util::html_escape(title) + "</h1><p>" + util::html_escape(text) + "</p></body>";
  return res;
}

// A credential-like field of the Google form: trimmed, without blanks or
// control characters, of a sane length. Nothing when it is not one.
std::optional<std::string> credential_field(const std::string& text) {
  std::string t = util::trim(text);
  // Invalid values are refused rather than cleaned: more than 512 bytes, or any space, control
  // byte or DEL, as in "abc def", gives nothing.
  if (t.empty() || t.size() > 512) return std::nullopt;
  for (unsigned char c : t) {
    if (c <= 0x20 || c == 0x7F) return std::nullopt;
  }
  return t;
}

// The port this gateway is reached on: the configured one, or (when it was
// chosen by the system) the one the loopback Host header names.
std::optional<unsigned> local_port(const Request& req, const app::Config& config) {
  // A configured port wins outright; with port 0 the Host header is used, and only when
  // is_loopback_host accepts it, so other hosts give nothing.
  if (config.port != 0) return config.port;
  const std::string host = req.header("host");
  if (!http::is_loopback_host(host)) return std::nullopt;
  auto colon = host.rfind(':');
  if (colon == std::string::npos || host.back() == ']') return std::nullopt;
  try {
    return static_cast<unsigned>(std::stoul(host.substr(colon + 1)));
  } catch (...) {
    return std::nullopt;
  }
}

// A stored environment value, else the process environment's.
std::string setting(store::Store& store, const char* name) {
  // A stored value that is missing, not a text or blank after trimming falls through to the
  // process environment.
  if (auto r = store.get("env-keys", name);
      r && r->data.contains("value") && r->data["value"].is_string()) {
    std::string v = util::trim(r->data["value"].get<std::string>());
    if (!v.empty()) return v;
  }
  const char* env = std::getenv(name);
  return env ? util::trim(env) : std::string();
}

}  // namespace

void register_connections(http::Router& router, app::Context& ctx) {
  // The registry and the Google flow are held by shared_ptr copies in each handler, so they live
  // as long as any handler that uses them.
  auto reg = std::make_shared<connections::Registry>(ctx.store, ctx.hub, ctx.clock);

  router.get("/api/connections", [reg](Request&) {
    return http::ok_response(
        {{"connections", reg->list()}, {"providers", connections::providers()}});
  });

  router.post("/api/connections/local-project", [reg, &ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    return answer(reg->connect_local(body.value, ctx.config.workspace_dir));
  });

  router.post("/api/connections/external", [reg](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto provider = string_member(body.value, "provider");
    auto token = string_member(body.value, "token");
    // The token is trimmed before the registry sees it; the provider name is passed as sent.
    if (!provider || !token) return http::error_response(400, "provider and token must be texts");
    return answer(reg->connect_token(*provider, util::trim(*token)));
  });

  router.post("/api/connections/{id}/disconnect",
              [reg](Request& req) { return answer(reg->disconnect(req.params["id"])); });
  router.del("/api/connections/{id}",
             [reg](Request& req) { return answer(reg->remove(req.params["id"])); });

  auto flow = std::make_shared<connections::GoogleFlow>();

  router.post("/api/connections/google/start", [flow, &ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string provider = string_member(body.value, "provider").value_or("");
    const Json* p = connections::find_provider(provider);
    // Only a catalogue entry whose auth_kind is the Google OAuth kind may start this flow; the
    // name echoed in the error is cut to 60 characters.
    if (!p || (*p)["auth_kind"] != connections::kGoogleOauth)
      return http::error_response(400, "not a Google provider: " + util::shorten(provider, 60));
    // The client is the user's own; without one in the form, the stored or
    // environment setting is used. There is no built-in client.
    std::string id_text = string_member(body.value, "client_id").value_or("");
    std::string secret_text = string_member(body.value, "client_secret").value_or("");
    if (util::trim(id_text).empty()) id_text = setting(ctx.store, "KORVEL_GOOGLE_CLIENT_ID");
    if (util::trim(secret_text).empty())
      secret_text = setting(ctx.store, "KORVEL_GOOGLE_CLIENT_SECRET");
    // An empty fallback fails here too, so with no client in the form, the store or the
    // environment, the start is refused with 400.
    auto client_id = credential_field(id_text);
    if (!client_id)
      return http::error_response(400, "a client ID of your own Google OAuth client is needed");
    auto client_secret = credential_field(secret_text);
    if (!client_secret) return http::error_response(400, "the client secret is needed");
    auto port = local_port(req, ctx.config);
    if (!port)
      return http::error_response(400, "Google authorisation is started from this computer only");

    connections::PendingAuth auth;
    auth.provider = provider;
    auth.client_id = *client_id;
    auth.client_secret = *client_secret;
    // The verifier is kept in the pending record; the callback later checks it against the
    // challenge the returned code was issued for.
    auth.verifier = connections::new_code_verifier();
    auth.redirect_uri = "http://127.0.0.1:" + std::to_string(*port) + connections::kCallbackPath;
    const std::string endpoint =
        ctx.config.test_hooks
            ? "http://127.0.0.1:" + std::to_string(*port) + connections::kTestConsentPath
            : connections::kGoogleAuthEndpoint;
    const std::string scope = connections::google_scopes(provider);
    // A copy is kept because begin takes auth by move and the consent URL still needs its fields.
    const auto copy = auth;
    // begin stores the pending record and returns the state text the callback must bring back to
    // find it.
    const std::string state = flow->begin(std::move(auth), ctx.clock.now());
    return http::ok_response({{"url", connections::consent_url(endpoint, copy, scope, state)}});
  });

  // Google sends the browser here with the code; the single-use state is what
  // ties the answer to an authorisation started above.
  router.get(connections::kCallbackPath, [reg, flow, &ctx](Request& req) {
    // A missing state is looked up as empty text; when no pending record comes back, the page
    // shows take's error and a hint to start again.
    auto taken = flow->take(req.query_param("state").value_or(""), ctx.clock.now());
    if (!taken.auth)
      return auth_page(400, "Authorization refused",
                       taken.error + " Start again from Korvel's settings.");
    const auto& auth = *taken.auth;
    // The state is settled before Google's error is read, so a refusal is shown only for a sign-in
    // this gateway started.
    if (auto error = req.query_param("error"))
      return auth_page(400, "Authorization refused",
                       "Google did not grant access (" + util::shorten(*error, 80) + ").");
    const std::string code = req.query_param("code").value_or("");
    if (code.empty()) return auth_page(400, "Authorization refused", "Google sent no code.");
    if (!ctx.config.test_hooks) {
      // Exchanging the code needs an HTTPS client, which this stand-in has not.
      return auth_page(502, "Authorization not finished",
                       "This gateway cannot exchange the code with Google; nothing was stored.");
    }
    // The code must be one issued for the same client ID and redirect URI, with a challenge
    // matching this sign-in's verifier; any mismatch refuses.
    auto issued = flow->redeem_code(code, ctx.clock.now());
    if (!issued || issued->client_id != auth.client_id ||
        issued->redirect_uri != auth.redirect_uri ||
        !connections::verifier_matches(auth.verifier, issued->challenge))
      return auth_page(400, "Authorization refused",
                       "The code does not belong to this sign-in. Start again from Korvel's "
                       "settings.");
    // The client comes from the pending record, not from the query, and the refresh token is fresh
    // random hex after a fixed prefix.
    auto out =
        reg->connect_google(auth.provider, {{"kind", connections::kGoogleOauth},
                                            {"client_id", auth.client_id},
                                            {"client_secret", auth.client_secret},
                                            {"refresh_token", "standin-" + util::random_hex(16)}});
    if (!out.good()) return auth_page(out.status, "Authorization failed", out.error);
    const Json* p = connections::find_provider(auth.provider);
    return auth_page(
        200, "Connected",
        (*p)["label"].get<std::string>() + " is connected. You can close this window.");
  });

  // The consent route exists only with test hooks, the same condition under which the start points
  // its endpoint at it.
  if (ctx.config.test_hooks) {
    // Google's consent page, played by the stand-in: it grants at once (or
    // refuses with deny=1) and sends the browser back with a code bound to the
    // challenge it was shown.
    router.get(connections::kTestConsentPath, [flow, &ctx](Request& req) {
      const std::string redirect = req.query_param("redirect_uri").value_or("");
      // A redirect is made only to an address is_loopback_callback accepts, checked before
      // anything else.
      if (!connections::is_loopback_callback(redirect))
        return http::error_response(400, "redirect_uri must be this gateway's callback");
      const std::string state = req.query_param("state").value_or("");
      Response res;
      res.status = 302;
      res.content_type = "text/plain";
      // deny=1 is checked before the other parameters, so a refusal redirects even without a
      // challenge; the state goes back URL-encoded either way.
      if (req.query_param("deny").value_or("") == "1") {
        res.set_header("Location",
                       redirect + "?error=access_denied&state=" + connections::url_encode(state));
        return res;
      }
      const std::string challenge = req.query_param("code_challenge").value_or("");
      // Only the code flow with a non-empty S256 challenge gets a code, which issue_code binds to
      // the client ID, redirect, challenge and issue time.
      if (req.query_param("response_type").value_or("") != "code" ||
          req.query_param("code_challenge_method").value_or("") != "S256" || challenge.empty())
        return http::error_response(400, "response_type=code and an S256 challenge are needed");
      const std::string code = flow->issue_code(
          {req.query_param("client_id").value_or(""), redirect, challenge, ctx.clock.now()});
      res.set_header("Location", redirect + "?code=" + connections::url_encode(code) +
                                     "&state=" + connections::url_encode(state));
      return res;
    });
  }

  router.get("/api/channels", [reg](Request&) { return http::ok_response(reg->channels()); });
}

}  // namespace korvel::routes
