// Connection records in the store (collection "connections"), their secrets
// (collection "connection-secrets", never part of a record or an answer) and
// the chat-channel connections derived from the stored environment keys.
//
// A record: {id, provider, status ("connected" | "disconnected" | "error"),
// label, name, path and meta.path (local projects: the canonical folder),
// has_secret, created_at, updated_at}. Every change is announced to live
// clients as an agent event "connection_updated". Used from the network
// thread only.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/outcome.h"

namespace korvel::app {
class Clock;
}
namespace korvel::live {
class Hub;
}
namespace korvel::store {
class Store;
}

namespace korvel::connections {

using Json = nlohmann::json;
using util::Outcome;

inline constexpr const char* kConnections = "connections";
inline constexpr const char* kSecrets = "connection-secrets";
// Chat-channel connections are derived, not stored; their ids start so.
inline constexpr const char* kChannelPrefix = "channel-";

// "2026-03-08T07:30:00.000Z"
std::string iso_utc(std::chrono::system_clock::time_point t);

class Registry {
 public:
  Registry(store::Store& store, live::Hub& hub, const app::Clock& clock);

  // Stored connections in creation order, then the chat channels.
  Json list() const;
  std::optional<Json> find(const std::string& id) const;

  // A local project from {path?, label? (or name?)}: an existing absolute
  // folder, or a new folder made in `workspace` from the name. Body {connection}.
  Outcome connect_local(const Json& body, const std::filesystem::path& workspace);
  // Stores a pasted token for a token provider (one connection per provider;
  // a second token replaces the first). Body {connection, check}.
  Outcome connect_token(const std::string& provider, const std::string& token);
  // Stores a finished Google authorisation. Body {connection}.
  Outcome connect_google(const std::string& provider, const Json& secret);

  // Marks the connection disconnected; a credential is forgotten.
  Outcome disconnect(const std::string& id);
  Outcome remove(const std::string& id);

  // The chat-channel settings: {discord: {tokenSet, allowedUserIds,
  // listenChannelIds}, telegram: {tokenSet, allowedUserIds, listenChatIds}}.
  Json channels() const;

 private:
  Json public_view(const Json& record, const std::string& id) const;
  Json save(const std::string& id, Json record);
  std::optional<Json> first_of(const std::string& provider) const;
  std::string env(const std::string& name) const;
  void announce(const Json& connection, bool deleted = false);

  store::Store& store_;
  live::Hub& hub_;
  const app::Clock& clock_;
};

}  // namespace korvel::connections
