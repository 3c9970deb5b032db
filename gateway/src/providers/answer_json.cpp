/*
 * Pulls a JSON object out of a model's free-form answer and reads its members into short
 * single-line strings. json_in_answer first tries a fenced block, then the span from the first "{"
 * to the last "}". The member readers then turn each string into one line through the text
 * utilities and skip any value that is not a string.
 */
#include "providers/answer_json.h"

#include <algorithm>

#include "util/text.h"

namespace korvel::providers {

namespace {

std::optional<nlohmann::json> object_of(std::string_view text) {
  // Parsing does not throw: bad text gives a discarded value, and arrays or plain values are
  // refused too.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

std::string one_line(const nlohmann::json& value, std::size_t max_chars) {
  if (!value.is_string()) return {};
  return util::shorten(util::collapse_space(value.get<std::string>()), max_chars);
}

}  // namespace

std::optional<nlohmann::json> json_in_answer(std::string_view answer, std::size_t max_size) {
  if (answer.size() > max_size) return std::nullopt;
  // A fenced block first: prose around it may hold braces of its own.
  if (auto fence = answer.find("```"); fence != std::string_view::npos) {
    // The block starts after the line that holds the opening fence, so a tag such as "json" is
    // skipped. A fenced block that does not parse falls through to the brace search.
    auto start = answer.find('\n', fence);
    auto end = start == std::string_view::npos ? start : answer.find("```", start);
    if (end != std::string_view::npos) {
      if (auto json = object_of(answer.substr(start + 1, end - start - 1))) return json;
    }
  }
  auto open = answer.find('{');
  auto close = answer.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  return object_of(answer.substr(open, close - open + 1));
}

std::string line_member(const nlohmann::json& object, const char* name, std::size_t max_chars) {
  auto it = object.find(name);
  return it == object.end() ? std::string() : one_line(*it, max_chars);
}

std::vector<std::string> lines_member(const nlohmann::json& object, const char* name,
                                      std::size_t max_items, std::size_t max_chars) {
  std::vector<std::string> out;
  auto it = object.find(name);
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    // The limit counts only kept lines, so empty or non-text items do not use it up, and a
    // max_items of 0 keeps none.
    if (out.size() == max_items) break;
    auto line = one_line(item, max_chars);
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> tags_member(const nlohmann::json& object, const char* name,
                                     std::size_t max_items) {
  std::vector<std::string> out;
  for (auto& tag : lines_member(object, name, max_items, 32)) {
    // lines_member drops empty lines, so each tag has a first character. A lone "#" becomes empty
    // here and is dropped below.
    if (tag.front() == '#') tag.erase(0, 1);
    std::replace(tag.begin(), tag.end(), ' ', '-');
    if (!tag.empty()) out.push_back(std::move(tag));
  }
  return out;
}

}  // namespace korvel::providers
