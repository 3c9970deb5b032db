/*
 * Parses the release manifest JSON into the version, the optional notes and date, and the url and
 * signature of one platform's build. It fails with a message at the first member that is missing
 * or has the wrong type.
 */
#include "manifest.h"

#include <nlohmann/json.hpp>

namespace korvel::update {
namespace {

// A string member, or empty when absent or null; fails on any other type.
bool optional_text(const nlohmann::json& object, const char* name, std::string& out) {
  // An absent or null member leaves out unchanged and succeeds; a number, array or object fails.
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

Expected<ReleaseEntry> parse_manifest(std::string_view json, std::string_view platform) {
  // Parsing with exceptions turned off: malformed text gives a discarded value instead of
  // throwing.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("the update manifest is not JSON");
  ReleaseEntry entry;
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_string() ||
      version->get_ref<const std::string&>().empty()) {
    return fail("the update manifest has no version");
  }
  entry.version = version->get<std::string>();
  if (!optional_text(doc, "notes", entry.notes) ||
      !optional_text(doc, "pub_date", entry.pub_date)) {
    return fail("the update manifest's notes or date are not text");
  }
  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    return fail("the update manifest has no platforms");
  }
  // Other platforms' entries are never inspected; only the requested one must be an object with a
  // string url and a string signature.
  const auto build = platforms->find(std::string(platform));
  if (build == platforms->end()) {
    return fail("the update manifest has no build for " + std::string(platform));
  }
  if (!build->is_object())
    return fail("the update manifest's " + std::string(platform) + " entry is not an object");
  const auto url = build->find("url");
  const auto signature = build->find("signature");
  if (url == build->end() || !url->is_string() || signature == build->end() ||
      !signature->is_string()) {
    return fail("the update manifest's " + std::string(platform) +
                " entry needs a url and a signature");
  }
  entry.url = url->get<std::string>();
  entry.signature = signature->get<std::string>();
  return entry;
}

}  // namespace korvel::update
