/*
 * Keeps connection records and their secrets in the store, derives read-only chat-channel
 * connections from stored environment keys, and announces changes to live clients through the hub.
 * Each writer builds a record, and save() stamps the id and times, stores the record and returns
 * public_view(), the shape every answer uses. When a secret changes as well, the secret write and
 * save() share one store transaction, so the has_secret flag computed in save() already reflects
 * the new secret. announce() runs after the write.
 */
#include "connections/registry.h"

#include <cstdio>

#include "app/clock.h"
#include "connections/catalogue.h"
#include "connections/local_folder.h"
#include "live/hub.h"
#include "store/store.h"
#include "util/text.h"

namespace korvel::connections {

namespace chr = std::chrono;

namespace {

// A collection holding {value} under each environment key's name; env() reads it.
constexpr const char* kEnvKeys = "env-keys";

// The environment key names of one chat channel; listen_member is the member name under which
// channels() reports the listen ids.
struct Channel {
  const char* id;
  const char* label;
  const char* token;
  const char* users;
  const char* listen;
  const char* listen_member;
};

const Channel kChannels[] = {
    {"discord", "Discord", "KORVEL_DISCORD_BOT_TOKEN", "KORVEL_DISCORD_ALLOWED_USER_IDS",
     "KORVEL_DISCORD_LISTEN_CHANNEL_IDS", "listenChannelIds"},
    {"telegram", "Telegram", "KORVEL_TELEGRAM_BOT_TOKEN", "KORVEL_TELEGRAM_ALLOWED_USER_IDS",
     "KORVEL_TELEGRAM_LISTEN_CHAT_IDS", "listenChatIds"},
};

// A text member: nothing when absent or null, `bad` set when of another type.
std::optional<std::string> text_member(const Json& body, const char* name, bool& bad) {
  // `bad` is only ever set, never cleared, so one flag collects type errors across several calls;
  // a text that is present comes back trimmed.
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return util::trim(it->get<std::string>());
}

bool has_control(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string text_at(const Json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Floors the time to milliseconds and splits it into a civil UTC date and a time of day; e.g.
// 7,200,500 ms after a midnight gives the time part "T02:00:00.500Z".
std::string iso_utc(chr::system_clock::time_point t) {
  const auto ms = chr::floor<chr::milliseconds>(t);
  const auto day = chr::floor<chr::days>(ms);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss time{ms - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return buf;
}

Registry::Registry(store::Store& store, live::Hub& hub, const app::Clock& clock)
    : store_(store), hub_(hub), clock_(clock) {}

// Fills in what a stored record may lack: label falls back to name, meta becomes an object, and a
// top-level path is copied into meta.path. has_secret is looked up in the secrets collection on
// each call, never taken from the record.
Json Registry::public_view(const Json& record, const std::string& id) const {
  Json c = record.is_object() ? record : Json::object();
  c["id"] = id;
  c["has_secret"] = store_.get(kSecrets, id).has_value();
  if (!c.contains("label")) c["label"] = text_at(c, "name");
  if (!c.contains("meta") || !c["meta"].is_object()) c["meta"] = Json::object();
  if (c.contains("path") && !c["meta"].contains("path")) c["meta"]["path"] = c["path"];
  return c;
}

Json Registry::list() const {
  Json out = Json::array();
  for (const auto& r : store_.list(kConnections)) out.push_back(public_view(r.data, r.id));
  for (const auto& ch : kChannels) {
    // A channel appears only when its token key holds a non-empty text; it reports has_secret true
    // without any stored secret.
    if (env(ch.token).empty()) continue;
    out.push_back({{"id", std::string(kChannelPrefix) + ch.id},
                   {"provider", ch.id},
                   {"status", "connected"},
                   {"label", ch.label},
                   {"name", ch.label},
                   {"has_secret", true},
                   {"meta",
                    {{"kind", "channel"},
                     {"allowed_user_ids", env(ch.users)},
                     {"listen_ids", env(ch.listen)}}}});
  }
  return out;
}

std::optional<Json> Registry::find(const std::string& id) const {
  if (auto r = store_.get(kConnections, id)) return public_view(r->data, r->id);
  return std::nullopt;
}

// Returns the first record of that provider in store order; token and Google connections use it to
// stay at one per provider.
std::optional<Json> Registry::first_of(const std::string& provider) const {
  for (const auto& r : store_.list(kConnections)) {
    if (text_at(r.data, "provider") == provider) return public_view(r.data, r.id);
  }
  return std::nullopt;
}

Json Registry::save(const std::string& id, Json record) {
  // has_secret is derived on each read, so it is stripped before storing; created_at is set only
  // on the first save, where it equals updated_at.
  record.erase("has_secret");
  record["id"] = id;
  record["updated_at"] = iso_utc(clock_.now());
  if (!record.contains("created_at")) record["created_at"] = record["updated_at"];
  store_.put(kConnections, id, record);
  return public_view(record, id);
}

void Registry::announce(const Json& connection, bool deleted) {
  Json event{{"type", "connection_updated"},
             {"connection_id", connection["id"]},
             {"provider", connection.value("provider", std::string())}};
  // A deletion event carries only the id and provider; other events carry the whole public
  // connection.
  if (deleted) {
    event["deleted"] = true;
  } else {
    event["connection"] = connection;
  }
  hub_.broadcast({{"type", "agent_event"}, {"event", event}});
}

Outcome Registry::connect_local(const Json& body, const std::filesystem::path& workspace) {
  bool bad = false;
  const auto path = text_member(body, "path", bad);
  auto label = text_member(body, "label", bad);
  // name is used when label is absent, null or blank after trimming.
  if (!label || label->empty()) label = text_member(body, "name", bad);
  if (bad) return Outcome::fail(400, "path, label and name must be texts");
  const bool has_path = path && !path->empty();
  const bool has_label = label && !label->empty();
  if (!has_path && !has_label)
    return Outcome::fail(400, "give a project name or the path of an existing folder");
  if (has_label && (has_control(*label) || label->size() > 200))
    return Outcome::fail(400,
                         "the project name must be at most 200 bytes without control "
                         "characters");

  // Without a path the default FolderResult has no folder; it is filled further down from the
  // workspace.
  FolderResult folder = has_path ? existing_folder(*path) : FolderResult{};
  if (has_path && !folder.folder) return Outcome::fail(folder.status, folder.error);
  // The name is the label, else the folder's last segment, else the whole path when the canonical
  // folder has no file name, as for "/".
  const std::string name = has_label                           ? *label
                           : folder.folder->filename().empty() ? folder.folder->string()
                                                               : folder.folder->filename().string();

  // One connection per folder. A disconnected one is connected again, since
  // the settings offer no other way back.
  std::optional<store::Record> same;
  auto find_same = [&](const std::string& p) {
    for (auto& r : store_.list(kConnections)) {
      if (text_at(r.data, "provider") == kLocalProject && text_at(r.data, "path") == p)
        return std::optional<store::Record>(std::move(r));
    }
    return std::optional<store::Record>();
  };
  // Only an existing folder can match a record; a new workspace folder cannot, since
  // new_workspace_folder refuses an entry that already exists.
  if (has_path) same = find_same(folder.folder->string());
  if (same && text_at(same->data, "status") == "connected")
    return Outcome::fail(
        409, "this folder is already connected as \"" + text_at(same->data, "label") + "\"");

  // A disconnected match falls through to here and is reconnected under its old id.
  if (!has_path) {
    folder = new_workspace_folder(workspace, name);
    if (!folder.folder) return Outcome::fail(folder.status, folder.error);
  }
  const std::string canonical = folder.folder->string();
  Json record = same ? same->data : Json::object();
  const std::string id = same ? same->id : util::make_id("conn-");
  record["provider"] = kLocalProject;
  record["status"] = "connected";
  // A reconnected folder keeps its old label unless a new one was given.
  if (!same || has_label) {
    record["label"] = name;
    record["name"] = name;
  }
  record["path"] = canonical;
  record["meta"] = {{"path", canonical}};
  Json connection = save(id, record);
  announce(connection);
  return Outcome::ok({{"connection", connection}});
}

Outcome Registry::connect_token(const std::string& provider, const std::string& token) {
  const Json* p = find_provider(provider);
  if (!p || (*p)["auth_kind"] != kToken)
    return Outcome::fail(400, "unknown token provider: " + util::shorten(provider, 60));
  if (auto problem = token_problem(provider, token)) return Outcome::fail(400, *problem);
  // A second token for the same provider reuses the first connection's id, so its stored secret is
  // overwritten.
  auto existing = first_of(provider);
  const std::string id = existing ? existing->value("id", std::string()) : util::make_id("conn-");
  Json record = existing ? *existing : Json::object();
  record["provider"] = provider;
  record["status"] = "connected";
  record["label"] = (*p)["label"];
  record["name"] = (*p)["label"];
  record["meta"] = {{"masked", masked(token)}};
  Json connection;
  store_.transaction([&] {
    // The secret is put before save(), so the answer save() returns already shows has_secret true.
    store_.put(kSecrets, id, {{"kind", "token"}, {"token", token}});
    connection = save(id, record);
  });
  announce(connection);
  return Outcome::ok({{"connection", connection},
                      {"check", "format"},
                      {"note", "only the token's form was checked; the service was not called"}});
}

Outcome Registry::connect_google(const std::string& provider, const Json& secret) {
  const Json* p = find_provider(provider);
  if (!p) return Outcome::fail(400, "unknown provider: " + util::shorten(provider, 60));
  auto existing = first_of(provider);
  const std::string id = existing ? existing->value("id", std::string()) : util::make_id("conn-");
  Json record = existing ? *existing : Json::object();
  record["provider"] = provider;
  record["status"] = "connected";
  record["label"] = (*p)["label"];
  record["name"] = (*p)["label"];
  // Only the client id is exposed in meta; the whole secret goes to the secrets collection.
  record["meta"] = {{"client_id", secret.value("client_id", std::string())}};
  Json connection;
  store_.transaction([&] {
    store_.put(kSecrets, id, secret);
    connection = save(id, record);
  });
  announce(connection);
  return Outcome::ok({{"connection", connection}});
}

Outcome Registry::disconnect(const std::string& id) {
  // Ids with the channel prefix are derived from environment keys and have no record to change.
  if (id.rfind(kChannelPrefix, 0) == 0)
    return Outcome::fail(400, "chat channels are set up in the Channels settings");
  auto r = store_.get(kConnections, id);
  if (!r) return Outcome::fail(404, "no connection with id \"" + util::shorten(id, 60) + "\"");
  Json record = r->data;
  record["status"] = "disconnected";
  Json connection;
  store_.transaction([&] {
    // Removing the secret before save() makes the answered connection show has_secret false.
    store_.remove(kSecrets, id);
    connection = save(id, record);
  });
  announce(connection);
  return Outcome::ok({{"connection", connection}});
}

Outcome Registry::remove(const std::string& id) {
  if (id.rfind(kChannelPrefix, 0) == 0)
    return Outcome::fail(400, "chat channels are set up in the Channels settings");
  auto r = store_.get(kConnections, id);
  if (!r) return Outcome::fail(404, "no connection with id \"" + util::shorten(id, 60) + "\"");
  // Built before the removals, so it may still report a secret; hence has_secret is forced to
  // false below.
  Json connection = public_view(r->data, id);
  store_.transaction([&] {
    store_.remove(kSecrets, id);
    store_.remove(kConnections, id);
    store_.remove("projects", id);  // its place in the project order and its summary
  });
  connection["has_secret"] = false;
  announce(connection, true);
  return Outcome::ok({{"deleted", id}});
}

std::string Registry::env(const std::string& name) const {
  // A missing key or a non-text value gives an empty text.
  auto r = store_.get(kEnvKeys, name);
  return r ? text_at(r->data, "value") : std::string();
}

Json Registry::channels() const {
  Json out = Json::object();
  for (const auto& ch : kChannels) {
    // tokenSet trims the stored value, so a token of only spaces counts as unset here, while
    // list() tests the value untrimmed.
    out[ch.id] = {{"tokenSet", !util::trim(env(ch.token)).empty()},
                  {"allowedUserIds", env(ch.users)},
                  {ch.listen_member, env(ch.listen)}};
  }
  return out;
}

}  // namespace korvel::connections
