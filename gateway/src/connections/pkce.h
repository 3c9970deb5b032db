// Proof key for code exchange (RFC 7636, method S256): a random verifier and
// its challenge, base64url(SHA-256(verifier)) without padding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::connections {

std::array<std::uint8_t, 32> sha256(std::string_view data);
// Base64 with the URL-safe alphabet and no padding.
std::string base64url(std::string_view bytes);

// 64 characters from the unreserved set (RFC 7636 allows 43 to 128).
std::string new_code_verifier();
std::string s256_challenge(std::string_view verifier);
// Whether the verifier answers the challenge (compared without an early exit).
bool verifier_matches(std::string_view verifier, std::string_view challenge);

}  // namespace korvel::connections
