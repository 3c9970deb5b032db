// To-dos kept in the store: the collection "todos" in list order (new ones at
// the end; the diary reads it too) and the keep-in-mind note.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/store.h"

namespace korvel::todos {

using Json = nlohmann::json;

inline constexpr const char* kTodos = "todos";

class TodoStore {
 public:
  explicit TodoStore(store::Store& store) : store_(store) {}

  // Every to-do in list order, each with its `created_at` and `updated_at`.
  Json list() const;
  std::optional<Json> find(const std::string& id) const;
  // Inserts or replaces (a replaced to-do keeps its place); the stored to-do.
  Json save(const Json& todo);
  bool remove(const std::string& id);

  std::string focus_note() const;
  void set_focus_note(const std::string& note);

  store::Store& store() { return store_; }

 private:
  store::Store& store_;
};

}  // namespace korvel::todos
