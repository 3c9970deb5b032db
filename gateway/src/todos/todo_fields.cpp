/*
 * Builds and changes to-do JSON records for the add, edit and done skills without touching
 * storage. Arguments are checked member by member: unknown names are refused, members must be
 * strings, due dates go through parse_iso_moment and are stored as UTC text, and rules are kept as
 * typed once parse_rule accepts them. Every public function returns a Checked holding the record
 * or a message for the caller. completed_todo uses occurrence_after and the local-time helpers to
 * move a repeating to-do and build its done copy.
 */
#include "todos/todo_fields.h"

#include <array>
#include <string_view>

#include "util/text.h"

namespace korvel::todos {

namespace {

constexpr const char* kDueHint =
    "due must be an ISO 8601 date-time with a zone, such as 2026-05-30T12:00:00+09:00 or "
    "2026-05-30T03:00:00.000Z";

// Refuses members outside `allowed` by name.
std::optional<std::string> unknown_member(const Json& args,
                                          std::initializer_list<std::string_view> allowed) {
  // Reports the first unknown member in iteration order; nlohmann::json objects keep their names
  // sorted, so that is the alphabetically first.
  for (const auto& [name, _] : args.items()) {
    bool known = false;
    for (auto a : allowed) known = known || name == a;
    if (!known) return "unknown field \"" + name + "\"";
  }
  return std::nullopt;
}

// A string member: nothing when absent or null; `bad` set when of another type.
std::optional<std::string> text_member(const Json& args, const char* name, bool& bad) {
  auto it = args.find(name);
  // null counts as absent, so {"note": null} leaves the note out.
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    // The flag is left for the caller, which reads every member before failing once.
    bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// An ISO date-time with a zone, written back in UTC; "" stays "" (no date).
Checked<std::string> read_due(const std::string& text) {
  const std::string trimmed = util::trim(text);
  if (trimmed.empty()) return {std::string(), {}};
  auto moment = parse_iso_moment(trimmed);
  // A date-time without a zone, such as 2026-05-30T12:00, fails here.
  if (!moment) return Checked<std::string>::fail(kDueHint);
  // Any offset is rewritten as UTC with milliseconds ending in "Z".
  return {format_iso_utc(*moment), {}};
}

// A rule with an occurrence; "" stays "" (no repeat).
Checked<std::string> read_recur(const std::string& text) {
  const std::string trimmed = util::trim(text);
  if (trimmed.empty()) return {std::string(), {}};
  if (!parse_rule(trimmed)) {
    return Checked<std::string>::fail(
        "recur is not a repeat rule: \"" + util::shorten(trimmed, 60) +
        "\" (for example daily, daily/3, weekly:MON,FRI, weekly/2:THU, monthly:15, "
        "monthly:end, yearly:05-30; intervals up to 365 days, 52 weeks or 24 months)");
  }
  // Kept as typed after trimming, so lowercase weekday codes stay lowercase in the record.
  return {trimmed, {}};
}

// Noon (a date without a time of day) of the rule's first occurrence from today.
std::string first_due(const std::string& rule, TimePoint now) {
  // Takes the local calendar day of now and noon local time on the first hit, written in UTC; with
  // TZ at +09:00 noon is stored as 03:00Z. Gives "" when the rule never hits.
  auto day = next_occurrence(rule, local_time_of(now).day);
  return day ? format_iso_utc(local_moment(*day, 12, 0)) : std::string();
}

std::string member_text(const Json& todo, const char* name) {
  auto it = todo.find(name);
  return it != todo.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Json normalised_todo(Json todo) {
  for (const char* name : {"text", "due", "recur", "note"}) {
    // Missing or non-string members become "" and a missing status becomes "open"; every other
    // member, known or not, passes through untouched.
    if (!todo.contains(name) || !todo[name].is_string()) todo[name] = "";
  }
  if (!todo.contains("status") || !todo["status"].is_string()) todo["status"] = "open";
  if (!todo.contains("attachments") || !todo["attachments"].is_array())
    todo["attachments"] = Json::array();
  return todo;
}

Checked<Json> new_todo(const Json& args, const std::string& id, TimePoint now) {
  if (!args.is_object()) return Checked<Json>::fail("args must be an object");
  if (auto bad = unknown_member(args, {"text", "due", "recur", "note"}))
    return Checked<Json>::fail(*bad);
  bool bad_type = false;
  const auto text = text_member(args, "text", bad_type);
  const auto due_text = text_member(args, "due", bad_type);
  const auto recur_text = text_member(args, "recur", bad_type);
  const auto note = text_member(args, "note", bad_type);
  if (bad_type) return Checked<Json>::fail("text, due, recur and note must be texts");
  // A missing text and a blank one get the same refusal.
  if (!text || util::trim(*text).empty()) return Checked<Json>::fail("text must not be blank");
  auto due = read_due(due_text.value_or(""));
  if (!due) return Checked<Json>::fail(due.error);
  auto recur = read_recur(recur_text.value_or(""));
  if (!recur) return Checked<Json>::fail(recur.error);
  Json todo{{"id", id},
            {"text", util::trim(*text)},
            {"status", "open"},
            {"due", *due.value},
            {"recur", *recur.value},
            {"note", util::trim(note.value_or(""))},
            {"attachments", Json::array()}};
  // due stays "" if first_due finds no occurrence.
  if (!recur.value->empty() && due.value->empty()) todo["due"] = first_due(*recur.value, now);
  return {std::move(todo), {}};
}

Checked<Json> edited_todo(const Json& current, const Json& args, TimePoint now) {
  if (!args.is_object()) return Checked<Json>::fail("args must be an object");
  if (auto bad = unknown_member(args, {"id", "status", "text", "note", "due", "recur"}))
    return Checked<Json>::fail(*bad);
  // Normalising first makes every text member a string, so the get<std::string> calls below cannot
  // throw.
  Json todo = normalised_todo(current);
  bool changed = false;
  for (const char* name : {"status", "text", "note", "due", "recur"}) {
    auto it = args.find(name);
    // id is allowed but not read here.
    if (it == args.end()) continue;
    // Failing returns before the edited copy is handed back, so an earlier member of the same edit
    // is not kept either.
    if (!it->is_string()) return Checked<Json>::fail(std::string(name) + " must be a text");
    const std::string value = it->get<std::string>();
    changed = true;
    const std::string_view field = name;
    if (field == "status") {
      if (value != "open")
        return Checked<Json>::fail(
            "status can only be set to \"open\" (todo-done completes a to-do)");
      todo["status"] = "open";
      todo.erase("done_at");
    } else if (field == "text") {
      if (util::trim(value).empty()) return Checked<Json>::fail("text must not be blank");
      todo["text"] = util::trim(value);
    } else if (field == "note") {
      todo["note"] = util::trim(value);
    } else if (field == "due") {
      auto due = read_due(value);
      if (!due) return Checked<Json>::fail(due.error);
      todo["due"] = *due.value;
    } else {
      auto recur = read_recur(value);
      if (!recur) return Checked<Json>::fail(recur.error);
      todo["recur"] = *recur.value;
    }
  }
  // An object with only id, or an empty one, is refused.
  if (!changed) return Checked<Json>::fail("give one of status, text, note, due or recur");
  // A repeat set on an undated to-do starts at its first occurrence.
  if (args.contains("recur") && !todo["recur"].get<std::string>().empty() &&
      todo["due"].get<std::string>().empty())
    todo["due"] = first_due(todo["recur"].get<std::string>(), now);
  return {std::move(todo), {}};
}

Checked<Completion> completed_todo(const Json& current, const std::string& copy_id, TimePoint now) {
  Json todo = normalised_todo(current);
  // Because this runs after normalising, a record without a status counts as open.
  if (todo["status"] == "done") return Checked<Completion>::fail("the to-do is already done");
  const std::string done_at = format_iso_utc(now);
  const std::string rule = member_text(todo, "recur");
  const Day today = local_time_of(now).day;

  // The occurrence being done: the due day at its local time, else today at noon.
  LocalTime base{today, 12, 0, 0, 0};
  // A readable due gives the local day and clock time the moved to-do keeps; an unreadable one
  // leaves today at noon.
  if (auto due = parse_iso_moment(member_text(todo, "due"))) base = local_time_of(*due);
  std::optional<Day> next = rule.empty() ? std::nullopt : occurrence_after(rule, base.day);

  if (!next) {
    // Not repeating (or a stored rule that no longer reads): simply done.
    todo["status"] = "done";
    todo["done_at"] = done_at;
    return {Completion{std::move(todo), std::nullopt}, {}};
  }
  // A to-do left undone for several occurrences moves to the first one from
  // today on, keeping its rhythm (each step is at least a day, so this ends).
  for (int steps = 0; *next < today && steps < 100'000; ++steps) {
    auto after = occurrence_after(rule, *next);
    if (!after) break;
    next = after;
  }
  // If stepping stopped short (a rule that stops answering, or the cap), the first hit on or after
  // today is taken instead.
  if (*next < today) next = next_occurrence(rule, today);

  // The copy starts from the normalised record, so it keeps the text, note, due day and project
  // link of the occurrence done.
  Json copy = todo;
  copy["id"] = copy_id;
  copy["status"] = "done";
  copy["done_at"] = done_at;
  copy["recur"] = "";
  copy["repeat_of"] = todo["id"];
  copy["attachments"] = Json::array();  // the files stay with the repeating to-do
  // The agent task stays with the repeating to-do only.
  copy.erase("agent_task_id");

  // The original local clock time is applied on the new day, so a 09:00 local due stays 09:00
  // across summer-time changes. value_or(today) matters only when next_occurrence found nothing.
  todo["due"] = format_iso_utc(
      local_moment(next.value_or(today), base.hour, base.minute, base.second, base.millisecond));
  return {Completion{std::move(todo), std::move(copy)}, {}};
}

}  // namespace korvel::todos
