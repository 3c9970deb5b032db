// Who may call what. The desktop shell's page calls without a token from its
// own origin; every other caller (the phone, scripts) presents the access
// token. The rules are a pure function of the request so they can be tested
// as a table.
#pragma once

#include <string>
#include <string_view>

#include "http/message.h"

namespace korvel::http {

inline constexpr std::string_view kDesktopOrigin = "korvel-app://localhost";
inline constexpr std::string_view kTokenHeader = "x-korvel-local-token";
// The desktop shell's web view names itself in its user agent with this mark.
inline constexpr std::string_view kDesktopUserAgentMark = "KorvelDesktop/";

enum class Area { health, interface_file, api, local_file, live_channel };

Area classify(const Request& req);

struct AccessDecision {
  bool allowed = false;
  int status = 200;   // 401 or 403 when refused
  std::string error;  // text for the refusal
};

// Decides whether the request may proceed. `token` is the gateway's access
// token; it is compared in constant time.
AccessDecision decide_access(const Request& req, std::string_view token);

// Adds the cross-origin headers when the request comes from the desktop page.
void add_cors_headers(const Request& req, Response& res);

// Answers an OPTIONS preflight: allowed only for the desktop page's origin.
Response preflight_response(const Request& req);

// True for 127.0.0.1, localhost and [::1], each with an optional port.
bool is_loopback_host(std::string_view host);

// Compares two texts without an early exit on the first difference.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace korvel::http
