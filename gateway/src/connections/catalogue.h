// The kinds of connection the gateway offers (the `providers` of GET
// /api/connections) and the form checks of pasted credentials.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace korvel::connections {

using Json = nlohmann::json;

inline constexpr const char* kLocalProject = "local_project";
inline constexpr const char* kGoogleOauth = "google_oauth";
inline constexpr const char* kToken = "token";

// Every provider: {provider, label, description, help_url?, auth_kind}, the
// local project first.
const Json& providers();
// The provider with that id, or nothing.
const Json* find_provider(const std::string& id);
// The Google scopes a Google provider asks for (space separated); empty for others.
std::string google_scopes(const std::string& provider);

// Why a pasted token cannot be one of this provider's credentials, or nothing.
// Only the form is checked (characters, length, the provider's prefix); the
// stand-in never calls the service to try it.
std::optional<std::string> token_problem(const std::string& provider, const std::string& token);

// What may be shown of a stored secret: its length and last four characters.
std::string masked(const std::string& secret);

}  // namespace korvel::connections
