/*
 * Keeps conversations in the record store. Thread records sit in the "threads" collection and each
 * conversation's messages in its own "messages/<id>" collection. with_times turns every stored
 * thread record into what callers receive: id, times and default title, tags and count.
 * add_message and remove run as store transactions, so messages and the thread record change
 * together. search is static and reads through any given store connection, turning raw text hits
 * into snippet results.
 */
#include "threads/thread_repo.h"

#include <algorithm>
#include <set>

#include "util/text.h"

namespace korvel::threads {

namespace {
constexpr const char* kThreads = "threads";

// The snippet spans 40 bytes on each side of the match, floored to UTF-8 boundaries, with its
// white space collapsed. Example: a 5-byte match at byte 100 of a 300-byte text takes bytes 60 to
// 145, with an ellipsis at each end.
Json search_hit(const store::TextHit& hit, const std::string& role, const std::string& text,
                const std::string& needle) {
  // The match's place for the snippet; ASCII case folding finds most of them,
  // the start of the text stands in for the rest.
  std::size_t at = util::ascii_lower(text).find(needle);
  std::size_t length = needle.size();
  // When the lowered text does not contain the needle (for example with non-ASCII case), the
  // snippet becomes the first 40 bytes.
  if (at == std::string::npos) at = length = 0;
  const std::size_t radius = 40;
  std::size_t from = util::utf8_floor(text, at > radius ? at - radius : 0);
  std::size_t to = util::utf8_floor(text, std::min(text.size(), at + length + radius));
  std::string snippet = util::collapse_space(text.substr(from, to - from));
  if (from > 0) snippet = "…" + snippet;
  if (to < text.size()) snippet += "…";
  auto title = hit.thread.find("title");
  return Json{{"conversation_id", hit.thread_id},
              {"title", title != hit.thread.end() && title->is_string() ? *title : Json("")},
              {"summary", ""},
              {"snippet", snippet},
              {"role", role},
              {"updated_at", hit.thread_updated_at}};
}

// Gives an empty text when the member is missing or is not a string.
std::string text_member(const Json& record, const char* name) {
  auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Json ThreadRepo::search(const store::Store& reader, const std::string& query, std::size_t limit) {
  Json hits = Json::array();
  const std::string needle = util::ascii_lower(query);
  // The store search gets the raw query, and the lowered copy is used only to place snippets.
  const auto found = reader.find_text(query, limit);
  // A title is a hit only for a conversation none of whose found messages is one.
  std::set<std::string> with_messages;
  for (const auto& hit : found) {
    if (!hit.title) with_messages.insert(hit.thread_id);
  }
  // A title hit is dropped when the same conversation also has a message hit; each message hit is
  // kept with its role.
  for (const auto& hit : found) {
    if (hit.title) {
      if (!with_messages.count(hit.thread_id))
        hits.push_back(search_hit(hit, "title", text_member(hit.data, "title"), needle));
      continue;
    }
    hits.push_back(
        search_hit(hit, text_member(hit.data, "role"), text_member(hit.data, "content"), needle));
  }
  return hits;
}

bool ThreadRepo::valid_id(const std::string& id) {
  // Ids of 1 to 200 characters from ASCII letters, digits, '-', '_', '.' and ':' pass.
  if (id.empty() || id.size() > 200) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

std::string ThreadRepo::title_from(const std::string& text) {
  return util::shorten(util::collapse_space(text), 40);
}

// Store-held id and times override any same-named data members. Missing title, tags and count get
// defaults, so every returned thread has them.
Json ThreadRepo::with_times(const store::Record& r) const {
  Json t = r.data;
  t["id"] = r.id;
  t["created_at"] = r.created_at;
  t["updated_at"] = r.updated_at;
  if (!t.contains("title")) t["title"] = "";
  if (!t.contains("tags")) t["tags"] = Json::array();
  if (!t.contains("message_count")) t["message_count"] = 0;
  return t;
}

std::vector<Json> ThreadRepo::list() const {
  std::vector<Json> out;
  for (const auto& r : store_.list(kThreads, store::Order::newest_first))
    out.push_back(with_times(r));
  return out;
}

std::optional<Json> ThreadRepo::find(const std::string& id) const {
  auto r = store_.get(kThreads, id);
  if (!r) return std::nullopt;
  return with_times(*r);
}

// Returns the existing thread unchanged, without touching title_source, or stores a new one titled
// from title_source.
Json ThreadRepo::ensure(const std::string& id, const std::string& title_source, bool& created) {
  if (auto r = store_.get(kThreads, id)) {
    created = false;
    return with_times(*r);
  }
  created = true;
  Json data{{"title", title_from(title_source)}, {"message_count", 0}, {"tags", Json::array()}};
  return with_times(store_.put(kThreads, id, data));
}

Json ThreadRepo::add_message(const std::string& id, const std::string& role,
                             const std::string& content, const Json& extra) {
  // Members of extra are kept, but role, content, created_at and id always overwrite any of the
  // same name.
  Json msg = extra.is_object() ? extra : Json::object();
  msg["role"] = role;
  msg["content"] = content;
  msg["created_at"] = store::now_iso();
  const std::string msg_id = util::make_id("m-");
  msg["id"] = msg_id;
  // The message and the conversation's count change together. The count is
  // carried forward, not recounted, so a turn costs the same at any length.
  store_.transaction([&] {
    store_.put(messages_of(id), msg_id, msg);
    auto thread = store_.get(kThreads, id);
    Json data =
        thread ? thread->data : Json{{"title", title_from(content)}, {"tags", Json::array()}};
    auto count = data.find("message_count");
    // A valid count is incremented, e.g. 4 becomes 5. A missing, negative or non-integer count is
    // recounted from the collection, which already holds the new message inside this transaction.
    data["message_count"] =
        count != data.end() && count->is_number_integer() && count->get<long long>() >= 0
            ? count->get<long long>() + 1
            : static_cast<long long>(store_.count(messages_of(id)));
    store_.put(kThreads, id, data);
  });
  return msg;
}

std::vector<Json> ThreadRepo::messages(const std::string& id) const {
  std::vector<Json> out;
  for (const auto& r : store_.list(messages_of(id))) {
    Json m = r.data;
    m["id"] = r.id;
    out.push_back(std::move(m));
  }
  return out;
}

// The messages are cleared even when no thread record exists. The result tells only whether the
// thread record was there.
bool ThreadRepo::remove(const std::string& id) {
  bool removed = false;
  store_.transaction([&] {
    store_.clear(messages_of(id));
    removed = store_.remove(kThreads, id);
  });
  return removed;
}

std::optional<Json> ThreadRepo::update(const std::string& id, const Json& changes) {
  auto r = store_.get(kThreads, id);
  if (!r) return std::nullopt;
  Json data = r->data;
  // A shallow merge: each top-level member given replaces the stored one, and a null value is
  // stored as null, not removed.
  for (const auto& [k, v] : changes.items()) data[k] = v;
  return with_times(store_.put(kThreads, id, data));
}

}  // namespace korvel::threads
