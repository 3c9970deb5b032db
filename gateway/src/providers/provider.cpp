/*
 * Holds the helpers shared by the HTTP and command-line providers: reading settings through Env,
 * hiding secrets in messages, deciding which environment names may be stored or passed to
 * programs, finding Ollama's address, pulling a readable message out of an error body, and
 * choosing a provider by id. Env::get prefers a stored value over the process environment, and
 * reserved_env_name limits which stored names count.
 */
#include "providers/provider.h"

#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "providers/cli.h"
#include "providers/http_chat.h"

namespace korvel::providers {

using Json = nlohmann::json;

std::optional<std::string> Env::get(const std::string& name) const {
  auto it = stored_.find(name);
  // A stored value is used only when it is non-empty and not reserved. Otherwise the process
  // environment is read, where an empty variable counts as unset.
  if (it != stored_.end() && !it->second.empty() && !reserved_env_name(name)) return it->second;
  if (const char* v = std::getenv(name.c_str()); v && *v) return std::string(v);
  return std::nullopt;
}

std::string Env::redact(std::string text) const {
  std::vector<std::string> secrets;
  // Every stored value but addresses, which the user needs to see in errors.
  auto address = [](const std::string& name) {
    // Names ending in _HOST or _URL, such as OLLAMA_HOST, count as addresses.
    for (const char* end : {"_HOST", "_URL"}) {
      const std::string e = end;
      if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
        return true;
    }
    return false;
  };
  for (const auto& [name, value] : stored_) {
    if (!address(name)) secrets.push_back(value);
  }
  // The three API keys are hidden even when they come from the process environment rather than
  // from stored settings.
  for (const char* name : {"OPENAI_API_KEY", "ANTHROPIC_API_KEY", "GEMINI_API_KEY"}) {
    if (const char* v = std::getenv(name); v && *v) secrets.emplace_back(v);
  }
  for (const auto& secret : secrets) {
    if (secret.size() < 6) continue;  // too short to tell from ordinary words
    // Every occurrence is replaced, and the next search starts at the inserted marker.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
      text.replace(at, secret.size(), "[hidden]");
  }
  return text;
}

namespace {

// The gateway's own settings among the environment keys: the chat channels,
// Google authorisation and the briefing's city.
bool gateway_setting_name(const std::string& name) {
  for (const char* prefix : {"KORVEL_DISCORD_", "KORVEL_TELEGRAM_", "KORVEL_GOOGLE_"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return name == "KORVEL_BRIEF_CITY";
}

}  // namespace

// The listed names change how shells, interpreters, git, loaders and other tools behave.
bool reserved_env_name(const std::string& name) {
  static const std::set<std::string> names = {
      "PATH", "HOME", "SHELL", "ENV", "BASH_ENV", "IFS", "CDPATH", "GLOBIGNORE", "SHELLOPTS",
      "BASHOPTS", "PS4", "PROMPT_COMMAND", "NODE_OPTIONS", "NODE_PATH", "PYTHONPATH",
      "PYTHONHOME", "PYTHONSTARTUP", "PERL5LIB", "PERL5OPT", "PERLLIB", "RUBYOPT", "RUBYLIB",
      "GCONV_PATH", "GIT_SSH", "GIT_SSH_COMMAND", "GIT_EXEC_PATH", "GIT_CONFIG_GLOBAL",
      "GIT_CONFIG_SYSTEM", "GIT_CONFIG", "GIT_CONFIG_COUNT", "GIT_CONFIG_PARAMETERS",
      "GIT_PROXY_COMMAND", "GIT_ASKPASS", "SSH_ASKPASS", "GIT_EXTERNAL_DIFF", "GIT_PAGER",
      "GIT_EDITOR", "GIT_TEMPLATE_DIR", "GIT_DIR", "GIT_WORK_TREE", "EDITOR", "VISUAL", "PAGER",
      "LESSOPEN", "LESSCLOSE", "OPENSSL_CONF", "OPENSSL_ENGINES", "JAVA_TOOL_OPTIONS",
      "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "ZDOTDIR", "GLIBC_TUNABLES", "TERM", "TERMINFO",
      "MALLOC_CHECK_", "TMPDIR", "XDG_CONFIG_HOME", "CURL_HOME"};
  if (names.count(name)) return true;
  // Prefixes cover whole families of names, e.g. LD_PRELOAD.
  for (const char* prefix : {"LD_", "DYLD_", "BASH_FUNC_", "GIT_CONFIG_KEY_", "GIT_CONFIG_VALUE_"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  // KORVEL_ names steer this gateway and its runs (KORVEL_JOB_ID, …); only the
  // settings the gateway keeps among the environment keys may be stored.
  return name.rfind("KORVEL_", 0) == 0 && !gateway_setting_name(name);
}

// Gateway settings such as KORVEL_BRIEF_CITY may be stored but are still withheld from programs,
// as are all other KORVEL_ names.
bool passed_to_programs(const std::string& name) {
  return !reserved_env_name(name) && name.rfind("KORVEL_", 0) != 0;
}

std::string ollama_address(const Env& env) {
  std::string host = env.get("OLLAMA_HOST").value_or("http://127.0.0.1:11434");
  if (host.find("://") == std::string::npos) host = "http://" + host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

// Tries error as a string, then error.message, then a top-level message, so
// {"error":{"message":"bad key"}} gives bad key. An array is read through its first element.
std::string error_message_of(const std::string& body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_object()) {
    if (j.contains("error")) {
      const Json& e = j["error"];
      if (e.is_string()) return e.get<std::string>();
      if (e.is_object() && e.contains("message") && e["message"].is_string())
        return e["message"].get<std::string>();
    }
    if (j.contains("message") && j["message"].is_string()) return j["message"].get<std::string>();
  }
  if (j.is_array() && !j.empty()) return error_message_of(j.front().dump());
  // Otherwise returns the first 300 bytes of the raw body on one line, or "no details" when the
  // body is empty.
  std::string text = body.substr(0, 300);
  for (auto& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text.empty() ? std::string("no details") : text;
}

std::unique_ptr<Provider> make_provider(const std::string& id) {
  if (id == "ollama" || id == "openai" || id == "gemini" || id == "anthropic")
    return make_http_provider(id);
  if (id == "claude-code" || id == "codex") return make_cli_provider(id);
  // Unknown ids give nullptr.
  return nullptr;
}

}  // namespace korvel::providers
