/*
 * Keeps connected clients as weak pointers keyed by an id, so a socket that has closed is dropped
 * lazily the next time send_text, clients or broadcast meets it. A language is stored only for a
 * client that is not English, and lang falls back to English for any id it does not find. A frame
 * is encoded once, and its shared text is handed to every recipient.
 */
#include "live/hub.h"

namespace korvel::live {

Frame Hub::encode(const Json& frame) {
  // The JSON is compact and not ASCII-escaped, and invalid UTF-8 in its strings is replaced
  // instead of throwing.
  return std::make_shared<const std::string>(
      frame.dump(-1, ' ', false, Json::error_handler_t::replace));
}

ClientId Hub::add(std::weak_ptr<LiveClient> client, util::Lang lang) {
  // Ids start at 1 and only grow, so an id is never given out twice.
  ClientId id = next_++;
  clients_.emplace(id, std::move(client));
  if (lang != util::Lang::en) langs_.emplace(id, lang);
  return id;
}

void Hub::remove(ClientId id) {
  clients_.erase(id);
  langs_.erase(id);
}

util::Lang Hub::lang(ClientId id) const {
  auto it = langs_.find(id);
  return it == langs_.end() ? util::Lang::en : it->second;
}

bool Hub::send(ClientId id, const Json& frame) {
  if (!clients_.count(id)) return false;
  return send_text(id, encode(frame));
}

bool Hub::send_text(ClientId id, Frame text) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return false;
  auto client = it->second.lock();
  if (!client) {
    clients_.erase(it);
    return false;
  }
  client->send_text(std::move(text));
  return true;
}

std::vector<ClientId> Hub::clients() {
  std::vector<ClientId> ids;
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->second.expired()) {
      it = clients_.erase(it);
      continue;
    }
    ids.push_back(it->first);
    ++it;
  }
  return ids;
}

void Hub::broadcast(const Json& frame, std::optional<ClientId> except) {
  const Frame text = encode(frame);
  std::vector<std::shared_ptr<LiveClient>> targets;
  for (auto it = clients_.begin(); it != clients_.end();) {
    auto client = it->second.lock();
    if (!client) {
      it = clients_.erase(it);
      continue;
    }
    if (!except || it->first != *except) targets.push_back(std::move(client));
    ++it;
  }
  // Sending happens after the walk, so no client code runs while clients_ is being iterated or
  // pruned.
  for (auto& c : targets) c->send_text(text);
}

void Hub::close_all() {
  std::vector<std::shared_ptr<LiveClient>> all;
  for (auto& [id, weak] : clients_) {
    if (auto c = weak.lock()) all.push_back(std::move(c));
  }
  // The map is emptied before any close runs.
  clients_.clear();
  for (auto& c : all) c->close();
}

}  // namespace korvel::live
