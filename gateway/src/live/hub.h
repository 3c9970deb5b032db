// The set of connected live-channel clients and frame delivery to them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/lang.h"

namespace korvel::live {

using Json = nlohmann::json;
using ClientId = std::uint64_t;

// A frame's text, shared by every client it goes to.
using Frame = std::shared_ptr<const std::string>;

// One connected socket, as the network layer offers it.
class LiveClient {
 public:
  virtual ~LiveClient() = default;
  virtual void send_text(Frame text) = 0;
  virtual void close() = 0;
};

class Hub {
 public:
  // `lang`: the interface's language the client gave when it connected.
  ClientId add(std::weak_ptr<LiveClient> client, util::Lang lang = util::Lang::en);
  void remove(ClientId id);
  util::Lang lang(ClientId id) const;
  // False when the client has gone.
  bool send(ClientId id, const Json& frame);
  void broadcast(const Json& frame, std::optional<ClientId> except = std::nullopt);
  // One frame's text, for sending it to several clients one by one.
  static Frame encode(const Json& frame);
  // False when the client has gone.
  bool send_text(ClientId id, Frame text);
  // The connected clients, in the order they connected.
  std::vector<ClientId> clients();
  std::size_t count() const { return clients_.size(); }
  void close_all();

 private:
  std::map<ClientId, std::weak_ptr<LiveClient>> clients_;
  std::map<ClientId, util::Lang> langs_;
  ClientId next_ = 1;
};

}  // namespace korvel::live
