// Conversations and their messages, kept in the record store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store.h"

namespace korvel::threads {

using Json = nlohmann::json;

class ThreadRepo {
 public:
  explicit ThreadRepo(store::Store& store) : store_(store) {}

  // Thread records, newest first: id, title, created_at, updated_at, message_count, tags.
  std::vector<Json> list() const;
  std::optional<Json> find(const std::string& id) const;
  // Creates the thread when it is new; `created` tells which.
  Json ensure(const std::string& id, const std::string& title_source, bool& created);
  // Appends a message and refreshes the thread's time and count; returns the message.
  Json add_message(const std::string& id, const std::string& role, const std::string& content,
                   const Json& extra = Json::object());
  std::vector<Json> messages(const std::string& id) const;
  bool remove(const std::string& id);
  // Changes members of the thread record (title, tags); returns the updated thread.
  std::optional<Json> update(const std::string& id, const Json& changes);

  // Runs `work` as one transaction of the store (see store::Store::transaction).
  void transaction(const std::function<void()>& work) { store_.transaction(work); }

  // Search hits ({conversation_id, title, summary, snippet, role, updated_at})
  // for a text, read through `reader` (any connection to the same store).
  static Json search(const store::Store& reader, const std::string& query, std::size_t limit);

  // Title made from a first message: white space collapsed, at most 40 characters.
  static std::string title_from(const std::string& text);
  static bool valid_id(const std::string& id);

 private:
  static std::string messages_of(const std::string& id) { return "messages/" + id; }
  Json with_times(const store::Record& r) const;
  store::Store& store_;
};

}  // namespace korvel::threads
