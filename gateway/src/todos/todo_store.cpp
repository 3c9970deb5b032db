/*
 * Maps to-dos and the focus note onto the generic record store: each to-do is one record in the
 * kTodos collection, keyed by its "id" member. Reads rebuild the to-do JSON from the record's
 * data, then add the store's id and timestamps. save drops the caller's times before writing, so
 * the times it returns are the ones on the record the store hands back.
 */
#include "todos/todo_store.h"

#include "todos/todo_fields.h"

namespace korvel::todos {

namespace {

constexpr const char* kFocusNotes = "todo-focus-note";

// The store's id and times are assigned after normalising, so they replace any members of the same
// name left in the saved data.
Json item_of(const store::Record& r) {
  Json item = normalised_todo(r.data);
  item["id"] = r.id;
  item["created_at"] = r.created_at;
  item["updated_at"] = r.updated_at;
  return item;
}

// The members kept in the record (the times are the store's own).
Json stored_members(Json todo) {
  todo.erase("created_at");
  todo.erase("updated_at");
  return todo;
}

}  // namespace

Json TodoStore::list() const {
  Json items = Json::array();
  for (const auto& r : store_.list(kTodos)) items.push_back(item_of(r));
  return items;
}

std::optional<Json> TodoStore::find(const std::string& id) const {
  auto r = store_.get(kTodos, id);
  if (!r) return std::nullopt;
  return item_of(*r);
}

Json TodoStore::save(const Json& todo) {
  // at() throws when the to-do has no "id", and get<std::string> throws when the id is not a
  // string, so nothing is written in either case.
  const std::string id = todo.at("id").get<std::string>();
  return item_of(store_.put(kTodos, id, stored_members(todo)));
}

bool TodoStore::remove(const std::string& id) { return store_.remove(kTodos, id); }

std::string TodoStore::focus_note() const {
  auto r = store_.get(kFocusNotes, "note");
  // A missing record, a missing member and a non-string value all read as an empty note.
  if (!r || !r->data.contains("note") || !r->data["note"].is_string()) return "";
  return r->data["note"].get<std::string>();
}

void TodoStore::set_focus_note(const std::string& note) {
  // The note is written as a single record under the fixed id "note" in its own collection.
  store_.put(kFocusNotes, "note", {{"note", note}});
}

}  // namespace korvel::todos
