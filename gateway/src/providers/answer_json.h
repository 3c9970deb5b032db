// Reading a model's answer that was asked for a JSON object: models often
// wrap it in prose or a code fence, so the first object found is taken.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::providers {

// The first JSON object in `answer` (inside a ```json fence, or between the
// first "{" and the last "}"), or nothing when there is none or the answer is
// larger than `max_size`.
std::optional<nlohmann::json> json_in_answer(std::string_view answer,
                                             std::size_t max_size = 64 * 1024);

// A text member as one line: blanks collapsed, cut to `max_chars`
// characters; empty when missing or not text.
std::string line_member(const nlohmann::json& object, const char* name, std::size_t max_chars);

// The text items of an array member, each as one line of at most
// `max_chars`, empty ones dropped, at most `max_items` kept.
std::vector<std::string> lines_member(const nlohmann::json& object, const char* name,
                                      std::size_t max_items, std::size_t max_chars);

// Tags from an array member: each one word of at most 32 characters (a
// leading "#" dropped, inner blanks made hyphens), at most `max_items`.
std::vector<std::string> tags_member(const nlohmann::json& object, const char* name,
                                     std::size_t max_items);

}  // namespace korvel::providers
