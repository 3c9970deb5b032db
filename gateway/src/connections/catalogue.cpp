/*
 * Describes the connection providers the gateway offers as a fixed JSON list, and checks pasted
 * credentials by their form only. providers() and token_forms() each build their table once, on
 * first use, and hand out references to it. find_provider scans the provider list by id.
 * token_problem runs general length and character checks, then consults the prefix table, and
 * masked shapes a stored secret for display.
 */
#include "connections/catalogue.h"

#include <vector>

namespace korvel::connections {

namespace {

// The known prefixes of one provider's tokens; `what` names the credential in the refusal message.
struct TokenForm {
  const char* provider;
  std::vector<std::string> prefixes;
  const char* what;
};

// A provider absent from this table, such as the Google ones or the local project, passes
// token_problem once the general checks succeed.
const std::vector<TokenForm>& token_forms() {
  static const std::vector<TokenForm> forms = {
      {"notion", {"secret_", "ntn_"}, "a Notion internal integration secret"},
      {"slack", {"xoxb-"}, "a Slack bot user OAuth token"},
      {"github", {"ghp_", "github_pat_"}, "a GitHub personal access token"},
  };
  return forms;
}

}  // namespace

// A function-local static, so the array is built once and the returned reference stays valid for
// the rest of the program.
const Json& providers() {
  static const Json list = Json::array({
      {{"provider", kLocalProject},
       {"label", "Local project"},
       {"description", "A folder on this computer that the agent may work on."},
       {"auth_kind", "none"}},
      {{"provider", "gmail"},
       {"label", "Gmail"},
       {"description", "Reads mail through your own Google Cloud OAuth client."},
       {"help_url", "https://console.cloud.google.com/apis/credentials"},
       {"auth_kind", kGoogleOauth}},
      {{"provider", "google_calendar"},
       {"label", "Google Calendar"},
       {"description", "Reads calendar events through your own Google Cloud OAuth client."},
       {"help_url", "https://console.cloud.google.com/apis/credentials"},
       {"auth_kind", kGoogleOauth}},
      {{"provider", "notion"},
       {"label", "Notion"},
       {"description", "Reads the pages shared with an internal integration."},
       {"help_url", "https://www.notion.so/my-integrations"},
       {"auth_kind", kToken}},
      {{"provider", "slack"},
       {"label", "Slack"},
       {"description", "Reads the channels a bot was invited to."},
       {"help_url", "https://api.slack.com/apps"},
       {"auth_kind", kToken}},
      {{"provider", "github"},
       {"label", "GitHub"},
       {"description", "Reads repositories and notifications with a personal access token."},
       {"help_url", "https://github.com/settings/tokens"},
       {"auth_kind", kToken}},
  });
  return list;
}

// The returned pointer points into the static list, so it stays valid after the call.
const Json* find_provider(const std::string& id) {
  for (const auto& p : providers()) {
    if (p["provider"] == id) return &p;
  }
  return nullptr;
}

// Any provider not named here, including the local project, gets an empty text.
std::string google_scopes(const std::string& provider) {
  if (provider == "gmail") return "https://www.googleapis.com/auth/gmail.readonly";
  if (provider == "google_calendar") return "https://www.googleapis.com/auth/calendar.readonly";
  return "";
}

// The checks run in order and the first failure wins: empty, under 12 bytes, over 1024 bytes, then
// any byte that is a space, a control character or non-ASCII.
std::optional<std::string> token_problem(const std::string& provider, const std::string& token) {
  if (token.empty()) return "the token is empty";
  if (token.size() < 12) return "the token is too short";
  if (token.size() > 1024) return "the token is too long";
  for (unsigned char c : token) {
    if (c <= 0x20 || c >= 0x7F) return "the token must not contain spaces or other characters";
  }
  // A token for a listed provider that matches none of its prefixes is refused with all of them
  // quoted, e.g. for github: (it starts with "ghp_" or "github_pat_").
  for (const auto& form : token_forms()) {
    if (provider != form.provider) continue;
    for (const auto& prefix : form.prefixes) {
      if (token.rfind(prefix, 0) == 0) return std::nullopt;
    }
    std::string expected;
    for (const auto& prefix : form.prefixes)
      expected += (expected.empty() ? "\"" : " or \"") + prefix + "\"";
    return std::string("this does not look like ") + form.what + " (it starts with " + expected +
           ")";
  }
  return std::nullopt;
}

// Below 16 characters nothing of the secret is shown; otherwise the last four follow the dots,
// e.g. a 20-character token ending "a1b2" gives "••••a1b2 (20 characters)".
std::string masked(const std::string& secret) {
  if (secret.size() < 16) return "•••• (" + std::to_string(secret.size()) + " characters)";
  return "••••" + secret.substr(secret.size() - 4) + " (" + std::to_string(secret.size()) +
         " characters)";
}

}  // namespace korvel::connections
