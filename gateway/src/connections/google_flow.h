// Google authorisation with a loopback redirect and PKCE: the pending
// authorisations by their single-use state, the address of Google's consent
// page, and a small authorisation server standing in for Google in tests (its
// consent page hands out codes bound to the challenge it was shown).
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::connections {

using TimePoint = std::chrono::system_clock::time_point;

// A state or a code is honoured this long after it was made.
inline constexpr std::chrono::minutes kAuthLifetime{10};
inline constexpr const char* kGoogleAuthEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
inline constexpr const char* kCallbackPath = "/api/connections/google/callback";
inline constexpr const char* kTestConsentPath = "/api/_test/connections/google/consent";

struct PendingAuth {
  std::string provider;
  std::string client_id;
  std::string client_secret;
  std::string verifier;
  std::string redirect_uri;
  TimePoint started;
};

struct IssuedCode {
  std::string client_id;
  std::string redirect_uri;
  std::string challenge;
  TimePoint issued;
};

// Percent-encodes everything but the unreserved characters.
std::string url_encode(std::string_view text);

// The consent page address: `endpoint`?client_id&redirect_uri&response_type=code
// &scope&state&code_challenge&code_challenge_method=S256&access_type=offline&prompt=consent.
std::string consent_url(const std::string& endpoint, const PendingAuth& auth,
                        const std::string& scope, const std::string& state);

// Whether a redirect address is this gateway's loopback callback (the only
// place the stand-in consent page sends a browser to).
bool is_loopback_callback(std::string_view redirect_uri);

class GoogleFlow {
 public:
  // At most this many authorisations wait at once; the oldest goes first.
  static constexpr std::size_t kMaxPending = 64;

  // Remembers the authorisation; answers its state.
  std::string begin(PendingAuth auth, TimePoint now);
  struct Taken {
    std::optional<PendingAuth> auth;
    std::string error;  // set when auth is empty
  };
  // Hands the authorisation out once; unknown, used and expired states are refused.
  Taken take(const std::string& state, TimePoint now);

  // The stand-in authorisation server.
  std::string issue_code(IssuedCode code);
  std::optional<IssuedCode> redeem_code(const std::string& code, TimePoint now);

 private:
  void prune(TimePoint now);
  std::map<std::string, PendingAuth> pending_;
  std::map<std::string, IssuedCode> codes_;
};

}  // namespace korvel::connections
