/*
 * Helpers for the request and response records and the parsing of input from outside: query
 * strings, percent escapes and JSON bodies. split_target fills path and query from target, leaving
 * path encoded because the router decodes path segments itself. parse_json_object runs
 * parse_outside_json, which measures bracket depth in one pass and refuses deep texts before the
 * JSON library sees them, then requires an object; each failure comes back as a ready answer built
 * by error_response. FileStream owns a descriptor until release hands it on.
 */
#include "http/message.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace korvel::http {

// Exact lookup, so names must be given in lower case; a missing header and an empty one both give
// "".
std::string Request::header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

std::optional<std::string> Request::query_param(std::string_view name) const {
  auto it = query.find(std::string(name));
  if (it == query.end()) return std::nullopt;
  return it->second;
}

// Closes the descriptor only when release has not handed it on.
FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

// After this the destructor closes nothing, so the new owner must close the descriptor.
int FileStream::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// Quotes and backslash escapes are tracked so brackets inside strings, such as "\"[", do not
// count; closers at depth 0 are ignored and left for the parser to reject.
Json parse_outside_json(std::string_view text, bool* too_deep) {
  // Brackets outside strings give the depth; one pass, no recursion.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The 65th nested opener exceeds kMaxJsonDepth of 64 and stops the scan before any parsing.
      if (++depth > kMaxJsonDepth) {
        if (too_deep) *too_deep = true;
        return Json(Json::value_t::discarded);
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  // Parsing with exceptions off yields a discarded value on malformed text instead of throwing.
  return Json::parse(text, nullptr, false);
}

// Matches names exactly, so "Vary" and "vary" stay two entries; a match is replaced in place,
// keeping header order.
void Response::set_header(std::string name, std::string value) {
  for (auto& [k, v] : headers) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

const std::string* Response::find_header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return &v;
  }
  return nullptr;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two characters must follow '%': "ab%4" fails, while "%41" decodes to one byte.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // The decoded byte may be any value, including NUL or '/'.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_as_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Everything before the first '?' is the path, so a '#' in a target without '?' stays in the path.
void split_target(Request& req) {
  std::string_view target = req.target;
  auto q = target.find('?');
  req.path = std::string(target.substr(0, q));
  req.query.clear();
  if (q == std::string_view::npos) return;
  std::string_view rest = target.substr(q + 1);
  auto hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2", are skipped; a pair without '=' such as "flag" gets an empty
    // value.
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto key = percent_decode(pair.substr(0, eq), true);
    auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                              : percent_decode(pair.substr(eq + 1), true);
    if (!key || !value) continue;                           // a malformed pair is ignored
    req.query.emplace(std::move(*key), std::move(*value));  // the first occurrence wins
  }
}

Response json_response(int status, const Json& body) {
  Response res;
  res.status = status;
  res.content_type = "application/json";
  // The replace handler puts a replacement character in place of invalid UTF-8 in strings instead
  // of throwing while printing.
  res.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  return res;
}

Response ok_response(Json members) {
  // A non-object argument is dropped for an empty object, and any member named "ok" is
  // overwritten.
  if (!members.is_object()) members = Json::object();
  members["ok"] = true;
  return json_response(200, members);
}

Response error_response(int status, std::string_view error) {
  return json_response(status, Json{{"ok", false}, {"error", std::string(error)}});
}

BodyResult parse_json_object(const Request& req, bool allow_empty) {
  BodyResult result;
  // An empty body counts as blank too, since all_of is true over no characters.
  bool blank = std::all_of(req.body.begin(), req.body.end(),
                           [](unsigned char c) { return std::isspace(c) != 0; });
  if (blank) {
    if (allow_empty) {
      result.value = Json::object();
    } else {
      result.failure = error_response(400, "request body must be a JSON object");
    }
    return result;
  }
  bool too_deep = false;
  Json parsed = parse_outside_json(req.body, &too_deep);
  // Checked before is_discarded because parse_outside_json returns a discarded value for both
  // causes; only the flag tells depth apart from bad syntax.
  if (too_deep) {
    result.failure = error_response(
        400, "request body is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return result;
  }
  if (parsed.is_discarded()) {
    result.failure = error_response(400, "request body is not valid JSON");
    return result;
  }
  if (!parsed.is_object()) {
    result.failure = error_response(400, "request body must be a JSON object");
    return result;
  }
  result.value = std::move(parsed);
  return result;
}

}  // namespace korvel::http
