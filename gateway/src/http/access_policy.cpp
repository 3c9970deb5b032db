#include "http/access_policy.h"

#include <algorithm>
#include <cctype>

namespace korvel::http {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 5 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool state_changing(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// "scheme://host[:port]" of an absolute URL, or empty.
std::string origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto path_start = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, path_start));
}

}  // namespace

bool constant_time_equal(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

bool is_loopback_host(std::string_view host_header) {
  std::string host = lower(host_header);
  std::string_view h = host;
  std::string_view port;
  if (!h.empty() && h.front() == '[') {
    auto close = h.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = h.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (!all_digits(port)) return false;
    }
    return h.substr(0, close + 1) == "[::1]";
  }
  auto colon = h.find(':');
  if (colon != std::string_view::npos) {
    port = h.substr(colon + 1);
    if (!all_digits(port)) return false;
    h = h.substr(0, colon);
  }
  return h == "127.0.0.1" || h == "localhost";
}

Area classify(const Request& req) {
  const std::string& p = req.path;
  if (p == "/health") return Area::health;
  if (p == "/ws") return Area::live_channel;
  if (p == "/api/file") return Area::local_file;
  if (p == "/api" || p.rfind("/api/", 0) == 0) return Area::api;
  return Area::interface_file;
}

AccessDecision decide_access(const Request& req, std::string_view token) {
  const Area area = classify(req);
  if (area == Area::interface_file) return {true, 200, {}};

  auto refuse = [](int status, const char* error) { return AccessDecision{false, status, error}; };

  const std::string origin = req.header("origin");
  const bool has_origin = req.headers.count("origin") > 0;
  if (has_origin && (origin == "null" || origin.empty())) {
    return refuse(403, "requests from an opaque origin are not accepted");
  }
  const bool desktop = origin == kDesktopOrigin;

  if (state_changing(req.method) && lower(req.header("sec-fetch-site")) == "cross-site" &&
      !desktop) {
    return refuse(403, "cross-site requests are not accepted");
  }

  std::string presented = req.header(kTokenHeader);
  if (presented.empty() && (area == Area::live_channel || area == Area::local_file)) {
    presented = req.query_param("token").value_or("");
  }
  if (!presented.empty()) {
    if (token.empty() || !constant_time_equal(presented, token)) {
      return refuse(401, "invalid access token");
    }
    return {true, 200, {}};
  }

  // Without a token only the desktop page on this machine is let in. A Host
  // that is not a loopback name means the page reached us through some other
  // name (DNS rebinding) or from the network.
  if (!req.peer_loopback || !is_loopback_host(req.header("host"))) {
    return refuse(401, "access token required");
  }
  // The liveness answer holds nothing private: any local caller may ask.
  if (area == Area::health) return {true, 200, {}};
  // The desktop shell's page runs as the user who runs the gateway; a caller
  // of another account on this machine may name the same origin, so its
  // socket's owner decides.
  if (!req.peer_same_user || !req.peer_same_user()) {
    return refuse(401, "access token required");
  }
  if (desktop) return {true, 200, {}};
  // The system browser comes back from Google's consent page to this address
  // by a plain navigation, without the token; the handler lets it through only
  // with the single-use state of an authorisation started with the token.
  if (!has_origin && req.method == "GET" && req.path == "/api/connections/google/callback")
    return {true, 200, {}};
  if (has_origin) return refuse(401, "access token required");
  if (area == Area::local_file) {
    // Image loads carry no Origin; a page that sends referrers names the
    // desktop origin as one.
    if (origin_of(req.header("referer")) == kDesktopOrigin) return {true, 200, {}};
    // The desktop web view sends no referrer from its custom-scheme page, so
    // its image loads are known by the mark the shell puts in its user agent.
    // A web page can neither set the User-Agent of an image load nor send its
    // own without a preflight, which is refused for every origin but the
    // desktop's; the loopback peer and Host checks above still apply.
    if (lower(req.header("sec-fetch-dest")) == "image" &&
        req.header("user-agent").find(kDesktopUserAgentMark) != std::string::npos) {
      return {true, 200, {}};
    }
  }
  return refuse(401, "access token required");
}

void add_cors_headers(const Request& req, Response& res) {
  res.set_header("Vary", "Origin");
  if (req.header("origin") == kDesktopOrigin) {
    res.set_header("Access-Control-Allow-Origin", std::string(kDesktopOrigin));
  }
}

Response preflight_response(const Request& req) {
  if (req.header("origin") != kDesktopOrigin) {
    Response res = error_response(403, "origin not allowed");
    res.set_header("Vary", "Origin");
    return res;
  }
  Response res;
  res.status = 204;
  res.content_type.clear();
  add_cors_headers(req, res);
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "x-korvel-local-token, content-type, x-filename");
  res.set_header("Access-Control-Max-Age", "600");
  return res;
}

}  // namespace korvel::http
