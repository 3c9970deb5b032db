/*
 * Holds a fixed table of tools, each with an id, a description and the text of a JSON schema; the
 * schemas are parsed once, on first use. `offered_tools` keeps the rows whose skill the runners
 * would let run now and pairs each with its parsed schema. `check_tool_arguments` tests a model's
 * arguments against a small part of JSON Schema: type, minLength and maxLength counted in
 * characters, minimum and maximum, enum, required, and no unknown members. Members that name a
 * record or a file must also be plain names. Each error is worded so the model can retry its call.
 */
#include "skills/tools.h"

#include <array>
#include <string_view>

namespace korvel::skills {

namespace {

// The limit applies to the compact dump of the whole argument object and is checked before any
// member.
constexpr std::size_t kMaxArgumentsSize = 64 * 1024;

// The fields point to string literals. `schema` must parse as JSON, or the first call of
// `schema_of` throws.
struct Row {
  const char* id;
  const char* description;
  const char* schema;  // JSON
};

// The repeat rules as the to-do list reads them; the model turns the user's
// words (in any language) into one.
#define KORVEL_RECUR_TEXT                                                                      \
  "Repeat rule: daily, daily/N (every N days), weekly:MON,THU (weekdays MON TUE WED THU FRI "   \
  "SAT SUN), weekly/N:FRI (every N weeks), monthly:15, monthly:end, monthly/N:1, "             \
  "yearly:MM-DD. Turn the user's words into one: 'every Monday' or '毎週月曜' is weekly:MON, " \
  "'毎日' daily, 'every other Friday' or '隔週金曜' weekly/2:FRI, 'end of each month' or "    \
  "'毎月末' monthly:end. The empty text removes the repetition."
// Both macros are spliced inside JSON string values of the schemas, so their text must hold no
// double quote or backslash.
#define KORVEL_DUE_TEXT                                                                       \
  "Due time as ISO 8601 with the zone, e.g. 2026-05-18T09:00:00+09:00, worked out from the " \
  "current local time given in the instructions ('明日の朝9時', 'next Tuesday'). Leave it "  \
  "out for a repeating to-do to start at noon of its first day."

// Rows are offered in this order. A row whose id no runner has is never offered, since `allowed`
// is false for it.
constexpr std::array kTools = {
    Row{"todo-list",
        "Lists the user's to-dos (id, text, status, due, repeat rule), open ones unless told "
        "otherwise; find a to-do's id here before changing or completing it.",
        R"({"type":"object","properties":{
          "query":{"type":"string","maxLength":200,"description":"Only to-dos whose text holds this"},
          "include_done":{"type":"boolean","description":"Also list done to-dos"}},
          "additionalProperties":false})"},
    Row{"todo-add", "Adds a to-do, with a due time and a repeat rule when the user gives them.",
        R"({"type":"object","properties":{
          "text":{"type":"string","minLength":1,"maxLength":2000,"description":"What to do, without the date or repeat words"},
          "due":{"type":"string","maxLength":40,"description":")" KORVEL_DUE_TEXT R"("},
          "recur":{"type":"string","maxLength":100,"description":")" KORVEL_RECUR_TEXT R"("},
          "note":{"type":"string","maxLength":20000,"description":"A longer note"}},
          "required":["text"],"additionalProperties":false})"},
    Row{"todo-edit",
        "Changes a to-do: its text, note, due time (moving it), repeat rule, or status "
        "('open' reopens a done one). Only the given fields change.",
        R"({"type":"object","properties":{
          "id":{"type":"string","maxLength":100,"description":"The to-do's id"},
          "text":{"type":"string","minLength":1,"maxLength":2000},
          "due":{"type":"string","maxLength":40,"description":")" KORVEL_DUE_TEXT R"( The empty text removes the due time and the repetition."},
          "recur":{"type":"string","maxLength":100,"description":")" KORVEL_RECUR_TEXT R"("},
          "note":{"type":"string","maxLength":20000},
          "status":{"type":"string","enum":["open","done"]}},
          "required":["id"],"additionalProperties":false})"},
    Row{"todo-done",
        "Marks a to-do done; a repeating one moves on to its next date.",
        R"({"type":"object","properties":{
          "id":{"type":"string","maxLength":100,"description":"The to-do's id"}},
          "required":["id"],"additionalProperties":false})"},
    Row{"memo-save", "Saves a new memo (Markdown) in the user's memos.",
        R"({"type":"object","properties":{
          "content":{"type":"string","minLength":1,"maxLength":200000,"description":"The memo in Markdown, starting with a # title line"},
          "filename":{"type":"string","maxLength":120,"description":"A file name ending in .md, without folders; left out, one is made from the title"}},
          "required":["content"],"additionalProperties":false})"},
    Row{"memo-vector-search", "Finds the user's memos closest to a question or topic.",
        R"({"type":"object","properties":{
          "query":{"type":"string","minLength":1,"maxLength":2000},
          "limit":{"type":"integer","minimum":1,"maximum":50}},
          "required":["query"],"additionalProperties":false})"},
    Row{"diary-list", "Lists the dates of the daily log (diary) and its reviews, newest first.",
        R"({"type":"object","properties":{
          "limit":{"type":"integer","minimum":1,"maximum":400}},
          "additionalProperties":false})"},
    Row{"diary-read", "Reads the daily log (diary) of one date.",
        R"({"type":"object","properties":{
          "date":{"type":"string","maxLength":10,"description":"YYYY-MM-DD"}},
          "required":["date"],"additionalProperties":false})"},
    Row{"project-list", "Lists the user's projects (id, name, folder).",
        R"({"type":"object","properties":{},"additionalProperties":false})"},
    Row{"project-todos", "Lists the to-dos linked to one project.",
        R"({"type":"object","properties":{
          "project_id":{"type":"string","maxLength":100,"description":"The project's id from project-list"}},
          "required":["project_id"],"additionalProperties":false})"},
    Row{"schedule-list", "Lists the schedules: which skill runs when (a five-field cron text).",
        R"({"type":"object","properties":{},"additionalProperties":false})"},
    Row{"schedule-edit", "Changes when a schedule runs.",
        R"({"type":"object","properties":{
          "id":{"type":"string","maxLength":100,"description":"The schedule's id from schedule-list"},
          "cron":{"type":"string","maxLength":100,"description":"Five cron fields in local time: minute hour day-of-month month weekday, e.g. '30 7 * * 1-5'"}},
          "required":["id","cron"],"additionalProperties":false})"},
};

#undef KORVEL_RECUR_TEXT
#undef KORVEL_DUE_TEXT

// Members that name a record or a file: never a path.
constexpr std::array<std::string_view, 4> kNameMembers = {"id", "filename", "project_id", "date"};

// The lambda runs once, and the static is initialised once even across threads. Lookup is a linear
// scan of the rows, and an unknown name gives nullptr.
const Json* schema_of(const std::string& name) {
  static const auto schemas = [] {
    std::array<Json, kTools.size()> out;
    for (std::size_t i = 0; i < kTools.size(); ++i) out[i] = Json::parse(kTools[i].schema);
    return out;
  }();
  for (std::size_t i = 0; i < kTools.size(); ++i) {
    if (name == kTools[i].id) return &schemas[i];
  }
  return nullptr;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). For example, "héllo" is 6
// bytes but 5 characters, so length limits are in characters.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Refuses the empty text, a leading dot (which covers "." and ".."), a slash or backslash
// anywhere, and any control byte below 0x20. For example, "../a" fails on its dot and "a/b" on its
// slash.
bool path_free(const std::string& text) {
  if (text.empty() || text.front() == '.') return false;
  for (char c : text) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::optional<std::string> check_member(const std::string& member, const Json& rule,
                                        const Json& value) {
  // A rule without a type yields "", falls through every branch and accepts any value.
  const std::string type = rule.value("type", "");
  if (type == "string") {
    if (!value.is_string()) return member + " must be text";
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t n = characters(text);
    // Every minLength in the table is 1, which is why this message reads as "empty".
    if (rule.contains("minLength") && n < rule["minLength"].get<std::size_t>())
      return member + " must not be empty";
    if (rule.contains("maxLength") && n > rule["maxLength"].get<std::size_t>())
      return member + " is longer than " + std::to_string(rule["maxLength"].get<std::size_t>()) +
             " characters";
    if (text.find('\0') != std::string::npos) return member + " holds a NUL character";
    // The name rule is chosen by member name, for every tool, so it covers `id`, `filename`,
    // `project_id` and `date` alike.
    for (auto name : kNameMembers) {
      if (member == name && !path_free(text))
        return member + " must be a plain name, without folders or a leading dot";
    }
    // Compared as JSON values; a string must equal one of the listed strings exactly.
    if (rule.contains("enum")) {
      for (const auto& allowed : rule["enum"]) {
        if (allowed == value) return std::nullopt;
      }
      return member + " must be one of " + rule["enum"].dump();
    }
    return std::nullopt;
  }
  if (type == "integer") {
    // A JSON number written with a fraction, such as 5.0, parses as a float and is refused here.
    if (!value.is_number_integer()) return member + " must be a whole number";
    const auto n = value.get<long long>();
    if ((rule.contains("minimum") && n < rule["minimum"].get<long long>()) ||
        (rule.contains("maximum") && n > rule["maximum"].get<long long>()))
      return member + " must be from " + rule["minimum"].dump() + " to " + rule["maximum"].dump();
    return std::nullopt;
  }
  // Any other type in a rule accepts the value unchecked.
  if (type == "boolean" && !value.is_boolean()) return member + " must be true or false";
  return std::nullopt;
}

}  // namespace

// Only skills that are registered and pass the gate are offered. `schema_of` cannot be null here,
// since every row id is in the table.
std::vector<Tool> offered_tools(const Runners& runners) {
  std::vector<Tool> out;
  for (const auto& row : kTools) {
    if (!runners.allowed(row.id)) continue;
    out.push_back({row.id, row.description, *schema_of(row.id)});
  }
  return out;
}

// Checks run in this order: tool, object, size, each member in the order `items()` gives, then
// required members. The first problem found is the answer.
std::optional<std::string> check_tool_arguments(const std::string& name, const Json& args) {
  const Json* schema = schema_of(name);
  if (!schema) return "there is no tool " + name.substr(0, 80);
  if (!args.is_object()) return "the arguments must be a JSON object";
  // The `replace` handler keeps invalid UTF-8 from throwing while the size is measured.
  if (args.dump(-1, ' ', false, Json::error_handler_t::replace).size() > kMaxArgumentsSize)
    return "the arguments are larger than " + std::to_string(kMaxArgumentsSize / 1024) + " KiB";
  const Json& properties = (*schema)["properties"];
  for (const auto& [member, value] : args.items()) {
    // The reply names the members the tool does take, or "none" for a tool such as project-list,
    // so the model can correct its call.
    if (!properties.contains(member))
      return "unknown argument " + member.substr(0, 80) + "; the tool takes " +
             (properties.empty() ? std::string("none") : [&] {
               std::string names;
               for (const auto& [known, _] : properties.items())
                 names += (names.empty() ? "" : ", ") + known;
               return names;
             }());
    if (auto bad = check_member(member, properties[member], value)) return bad;
  }
  // A schema without `required` gives an empty array. Because members are checked first, a present
  // but mistyped member is reported before a missing one.
  for (const auto& required : schema->value("required", Json::array())) {
    if (!args.contains(required.get<std::string>()))
      return required.get<std::string>() + " is required";
  }
  return std::nullopt;
}

}  // namespace korvel::skills
