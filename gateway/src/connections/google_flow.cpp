/*
 * Drives the Google authorisation-code flow with PKCE. consent_url builds the consent page address
 * from a pending authorisation and its state. GoogleFlow keeps each pending authorisation under a
 * random state from begin() until a single take(). For tests, it also issues codes with
 * issue_code() and redeems each of them once with redeem_code(). Both maps drop entries older than
 * kAuthLifetime and are held to kMaxPending entries.
 */
#include "connections/google_flow.h"

#include <algorithm>

#include "connections/pkce.h"
#include "util/text.h"

namespace korvel::connections {

// Each byte outside A–Z, a–z, 0–9 and "-_.~" becomes "%" plus two upper-case hex digits, e.g. a
// space becomes "%20" and "/" becomes "%2F"; multi-byte characters are encoded byte by byte.
std::string url_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string consent_url(const std::string& endpoint, const PendingAuth& auth,
                        const std::string& scope, const std::string& state) {
  return endpoint + "?client_id=" + url_encode(auth.client_id) +
         "&redirect_uri=" + url_encode(auth.redirect_uri) + "&response_type=code" +
         "&scope=" + url_encode(scope) + "&state=" + url_encode(state) +
         "&code_challenge=" + url_encode(s256_challenge(auth.verifier)) +
         "&code_challenge_method=S256&access_type=offline&prompt=consent";
}

bool is_loopback_callback(std::string_view uri) {
  constexpr std::string_view head = "http://127.0.0.1:";
  if (uri.substr(0, head.size()) != head) return false;
  std::string_view rest = uri.substr(head.size());
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits > 5) return false;
  return rest.substr(digits) == kCallbackPath;
}

// Expired entries go first; if 64 authorisations still wait, the earliest started are removed
// until there is room for one more.
void GoogleFlow::prune(TimePoint now) {
  std::erase_if(pending_, [&](const auto& e) { return now - e.second.started > kAuthLifetime; });
  std::erase_if(codes_, [&](const auto& e) { return now - e.second.issued > kAuthLifetime; });
  while (pending_.size() >= kMaxPending) {
    auto oldest = std::min_element(
        pending_.begin(), pending_.end(),
        [](const auto& a, const auto& b) { return a.second.started < b.second.started; });
    pending_.erase(oldest);
  }
}

std::string GoogleFlow::begin(PendingAuth auth, TimePoint now) {
  // Pruning before the insert keeps pending_ at no more than kMaxPending after the new entry is
  // added.
  prune(now);
  auth.started = now;
  std::string state = util::random_hex(24);
  pending_[state] = std::move(auth);
  return state;
}

// The entry is erased before its age is checked, so an expired state is used up too; a start time
// later than now also counts as expired.
GoogleFlow::Taken GoogleFlow::take(const std::string& state, TimePoint now) {
  auto it = pending_.find(state);
  if (state.empty() || it == pending_.end())
    return {std::nullopt, "This sign-in link is unknown or was already used."};
  PendingAuth auth = std::move(it->second);
  pending_.erase(it);
  if (now - auth.started > kAuthLifetime || now < auth.started)
    return {std::nullopt, "This sign-in link has expired (after 10 minutes)."};
  return {std::move(auth), {}};
}

std::string GoogleFlow::issue_code(IssuedCode code) {
  // When the map is full, the first code in key order is dropped before the new one is stored.
  if (codes_.size() >= kMaxPending) codes_.erase(codes_.begin());
  std::string id = "standin-" + util::random_hex(16);
  codes_[id] = std::move(code);
  return id;
}

// Single use: the code is erased whether or not it is still within its lifetime.
std::optional<IssuedCode> GoogleFlow::redeem_code(const std::string& code, TimePoint now) {
  auto it = codes_.find(code);
  if (it == codes_.end()) return std::nullopt;
  IssuedCode issued = std::move(it->second);
  codes_.erase(it);
  if (now - issued.issued > kAuthLifetime) return std::nullopt;
  return issued;
}

}  // namespace korvel::connections
