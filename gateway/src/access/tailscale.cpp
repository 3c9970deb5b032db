/*
 * Parses the tailscale command line's output; no process is started here. parse_status reads
 * `tailscale status --json` without throwing: a parse error yields a default status with parsed
 * false. state_error maps the backend state to one of the header's error codes. share_url builds
 * the HTTPS address from the DNS name. first_https_url pulls a link out of free-form refusal text.
 */
#include "access/tailscale.h"

#include <nlohmann/json.hpp>

namespace korvel::access {

using Json = nlohmann::json;

namespace {
// A missing or non-string member reads as empty rather than throwing.
std::string text_member(const Json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

TailnetStatus parse_status(const std::string& json_text) {
  TailnetStatus out;
  Json j = Json::parse(json_text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return out;
  out.parsed = true;
  out.backend_state = text_member(j, "BackendState");
  out.auth_url = text_member(j, "AuthURL");
  auto self = j.find("Self");
  if (self != j.end() && self->is_object()) {
    out.dns_name = text_member(*self, "DNSName");
    while (!out.dns_name.empty() && out.dns_name.back() == '.') out.dns_name.pop_back();
    auto ips = self->find("TailscaleIPs");
    if (ips != self->end() && ips->is_array()) {
      for (const auto& ip : *ips) {
        if (ip.is_string()) out.addresses.push_back(ip.get<std::string>());
      }
    }
  }
  // The top-level TailscaleIPs array is used only when Self gave no addresses.
  if (out.addresses.empty()) {
    auto ips = j.find("TailscaleIPs");
    if (ips != j.end() && ips->is_array()) {
      for (const auto& ip : *ips) {
        if (ip.is_string()) out.addresses.push_back(ip.get<std::string>());
      }
    }
  }
  return out;
}

const char* state_error(const std::string& backend_state) {
  if (backend_state == "Running") return nullptr;
  // Any other state counts as not connected, including the empty one from a text without
  // BackendState.
  if (backend_state == "NeedsLogin" || backend_state == "NeedsMachineAuth") return kSetupRequired;
  return kNotConnected;
}

std::string share_url(const TailnetStatus& status) {
  if (status.dns_name.empty()) return {};
  return "https://" + status.dns_name;
}

std::string first_https_url(const std::string& text) {
  auto start = text.find("https://");
  if (start == std::string::npos) return {};
  auto end = start;
  while (end < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[end]);
    // The address ends at whitespace, a control character, a quote, an angle bracket or any byte
    // of 0x7f or above.
    if (c <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c >= 0x7f) break;
    ++end;
  }
  std::string url = text.substr(start, end - start);
  while (!url.empty() && (url.back() == '.' || url.back() == ',' || url.back() == ')'))
    url.pop_back();
  return url == "https://" ? std::string() : url;
}

}  // namespace korvel::access
