#include "threads/thread_repo.h"

#include "util/text.h"

namespace korvel::threads {

namespace {
constexpr const char* kThreads = "threads";
}

bool ThreadRepo::valid_id(const std::string& id) {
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
  Json msg = extra.is_object() ? extra : Json::object();
  msg["role"] = role;
  msg["content"] = content;
  msg["created_at"] = store::now_iso();
  const std::string msg_id = util::make_id("m-");
  msg["id"] = msg_id;
  store_.put(messages_of(id), msg_id, msg);
  auto thread = store_.get(kThreads, id);
  Json data = thread ? thread->data : Json{{"title", title_from(content)}, {"tags", Json::array()}};
  data["message_count"] = store_.count(messages_of(id));
  store_.put(kThreads, id, data);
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

bool ThreadRepo::remove(const std::string& id) {
  store_.clear(messages_of(id));
  return store_.remove(kThreads, id);
}

std::optional<Json> ThreadRepo::update(const std::string& id, const Json& changes) {
  auto r = store_.get(kThreads, id);
  if (!r) return std::nullopt;
  Json data = r->data;
  for (const auto& [k, v] : changes.items()) data[k] = v;
  return with_times(store_.put(kThreads, id, data));
}

}  // namespace korvel::threads
