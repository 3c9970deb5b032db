/*
 * Ships the skill templates and the scripts they run. make_catalogue pairs each template's
 * metadata with a script function; catalogue() keeps that list for the rest of the program, and
 * find_template looks ids up in it. A script takes a ScriptInput and returns a RunResult; all but
 * mood_log also return one Markdown note whose file name carries the local date, so two runs on
 * the same day name the same file. skill_markdown and Template::files turn a template into the
 * files an import writes, and compare_versions orders the dotted version texts.
 */
#include "skills/catalogue.h"

#include <sstream>

#include "store/store.h"
#include "util/text.h"

namespace korvel::skills {

namespace {

// Front matter for a note, so the preview can strip it.
std::string note_header(const std::string& skill, const std::string& date) {
  // The block opens and closes with a "---" line, which is the shape parse_front_matter accepts.
  return "---\nskill: " + skill + "\ndate: " + date + "\n---\n\n";
}

// Returns nullopt when the argument is missing or is not a string, and otherwise the trimmed text.
// So "  hi " becomes "hi", and an all-blank text becomes empty rather than absent.
std::optional<std::string> text_arg(const Json& args, const char* name) {
  if (!args.contains(name) || !args[name].is_string()) return std::nullopt;
  return util::trim(args[name].get<std::string>());
}

// A failed outcome carries no note, so a rejected run writes nothing.
ScriptOutcome fail(std::string error) { return {RunResult::failure(std::move(error)), {}}; }

ScriptOutcome weekly_review(const ScriptInput& in) {
  // Checked here because text_arg treats a non-string focus as absent, and the run would otherwise
  // go ahead without it.
  if (in.args.contains("focus") && !in.args["focus"].is_string())
    return fail("focus must be a text");
  const std::string focus = text_arg(in.args, "focus").value_or("");
  // The limit applies to the trimmed text, so surrounding blanks don't count toward the 2000.
  if (focus.size() > 2000) return fail("focus is longer than 2000 characters");
  const std::string date = local_date(in.now);
  // The three sections hold empty bullets for the user to fill. When a focus is given, it replaces
  // the empty bullet under Next week.
  std::string md = note_header("todo-weekly-review", date) + "# Weekly review, " + date +
                   "\n\n## Finished this week\n\n- \n\n## Still open\n\n- \n\n## Next week\n\n" +
                   (focus.empty() ? "- \n" : "- Focus: " + focus + "\n");
  ScriptOutcome out;
  out.result.summary = "Weekly review note for " + date;
  out.result.data = {{"date", date}};
  out.note = Note{"weekly-review-" + date + ".md", std::move(md)};
  return out;
}

ScriptOutcome memo_inbox(const ScriptInput& in) {
  const auto text = text_arg(in.args, "text");
  // An absent argument and one that trims to nothing both fail, so a blank inbox line is never
  // added.
  if (!text || text->empty()) return fail("text is needed: what to put in the inbox");
  if (text->size() > 4000) return fail("text is longer than 4000 characters");
  const std::string date = local_date(in.now);
  const std::string filename = "inbox-" + date + ".md";
  // The day's inbox note is read back and extended. Only when that date has no note yet does a
  // fresh header and title start it.
  std::string md = in.read_note(filename).value_or(note_header("memo-inbox", date) + "# Inbox, " +
                                                   date + "\n\n");
  // Ensures the new bullet starts on its own line, even if the stored note ends without a newline.
  if (!md.empty() && md.back() != '\n') md += "\n";
  // Each run adds one bullet with the local hour and minute, e.g. "- 09:05 buy milk". The text
  // passes through util::collapse_space before it is joined in.
  md += "- " + local_time(in.now) + " " + util::collapse_space(*text) + "\n";
  ScriptOutcome out;
  out.result.summary = "Added to the inbox of " + date;
  out.result.data = {{"date", date}};
  out.note = Note{filename, std::move(md)};
  return out;
}

ScriptOutcome morning_brief(const ScriptInput& in) {
  const std::string date = local_date(in.now);
  // An unset value arrives as empty text, so the Place line is left out; the result data still
  // carries "city", empty in that case.
  const std::string city = in.env("KORVEL_BRIEF_CITY");
  std::string md =
      note_header("schedule-morning-brief", date) + "# Morning brief, " + date + "\n\n";
  if (!city.empty()) md += "Place: " + city + "\n\n";
  md +=
      "## Today\n\n- Look over the to-do list and pick three things.\n"
      "- Check the calendar for fixed times.\n";
  ScriptOutcome out;
  out.result.summary = "Morning brief for " + date;
  out.result.data = {{"date", date}, {"city", city}};
  out.note = Note{"brief-" + date + ".md", std::move(md)};
  return out;
}

ScriptOutcome profile_check(const ScriptInput& in) {
  const std::string date = local_date(in.now);
  std::string md = note_header("profile-check", date) + "# Profile check, " + date +
                   "\n\n| Document | Characters |\n|---|---|\n";
  int empty = 0;
  Json sizes = Json::object();
  // Exactly four documents are checked, which is where the literal 4 in the summary comes from.
  // Changing this list means changing that text too.
  for (const char* target : {"soul", "user", "memory", "decisions"}) {
    std::size_t n = 0;
    if (auto r = in.store.get("profile", target)) {
      // Any of these leaves n at 0 and counts the document as empty: a missing record, a missing
      // or non-string content field, or content that is only blanks.
      const Json& c = r->data.contains("content") ? r->data["content"] : Json();
      if (c.is_string()) n = util::trim(c.get<std::string>()).size();
    }
    if (n == 0) ++empty;
    sizes[target] = n;
    md += std::string("| ") + target + " | " + std::to_string(n) + " |\n";
  }
  ScriptOutcome out;
  out.result.summary = empty == 0 ? "Every profile document has text"
                                  : std::to_string(empty) + " of 4 profile documents are empty";
  out.result.data = {{"date", date}, {"sizes", sizes}, {"empty", empty}};
  out.note = Note{"profile-check-" + date + ".md", std::move(md)};
  return out;
}

ScriptOutcome mood_log(const ScriptInput& in) {
  const Json& mood = in.args.contains("mood") ? in.args["mood"] : Json();
  // Only JSON integers pass, so 3.0 and "3" are rejected. The range 1 to 5 is checked before
  // get<int> is used below.
  if (!mood.is_number_integer() || mood.get<long long>() < 1 || mood.get<long long>() > 5)
    return fail("mood must be a whole number from 1 to 5");
  if (in.args.contains("note") && !in.args["note"].is_string()) return fail("note must be a text");
  // The note is optional. It is trimmed and passed to util::shorten with a limit of 280 before it
  // is kept.
  const std::string note = util::shorten(text_arg(in.args, "note").value_or(""), 280);
  const std::string date = local_date(in.now);
  // No note file is produced: the mood lives only in the run's data (date, mood, note), which is
  // what the dashboard reads back.
  ScriptOutcome out;
  out.result.summary = "Mood " + std::to_string(mood.get<int>()) + " on " + date;
  out.result.data = {{"date", date}, {"mood", mood.get<int>()}, {"note", note}};
  return out;
}

ScriptOutcome model_roles(const ScriptInput& in) {
  const std::string date = local_date(in.now);
  std::string chat, builder;
  if (auto r = in.store.get("app", "roles")) {
    // value() falls back to empty text when the roles record lacks the key, and an absent record
    // leaves both empty. Either way the role shows as "(none)".
    chat = r->data.value("chat", "");
    builder = r->data.value("builder", "");
  }
  std::string md = note_header("model-roles-report", date) + "# Models, " + date +
                   "\n\n- Chat: " + (chat.empty() ? "(none)" : chat) +
                   "\n- Builder: " + (builder.empty() ? "(none)" : builder) +
                   "\n\n| Model | Provider | Enabled |\n|---|---|---|\n";
  int count = 0;
  for (const auto& r : in.store.list("models")) {
    ++count;
    // A model counts as enabled unless its record has an enabled field equal to false, so a record
    // without the field is listed as enabled.
    const bool enabled = !r.data.contains("enabled") || r.data["enabled"] != false;
    md += "| " + r.id + " | " + r.data.value("provider", "") + " | " + (enabled ? "yes" : "no") +
          " |\n";
  }
  const std::string ollama = in.env("OLLAMA_HOST");
  // The line is left out when the value is unset.
  if (!ollama.empty()) md += "\nLocal models are served at " + ollama + ".\n";
  ScriptOutcome out;
  out.result.summary =
      std::to_string(count) + " models; chat uses " + (chat.empty() ? std::string("none") : chat);
  out.result.data = {{"date", date}, {"models", count}, {"chat", chat}, {"builder", builder}};
  out.note = Note{"models-" + date + ".md", std::move(md)};
  return out;
}

ScriptOutcome news_digest(const ScriptInput& in) {
  // This is the one setting the template marks as required, so a run without it fails before any
  // note is built.
  if (in.env("NEWS_API_KEY").empty())
    return fail("NEWS_API_KEY is not set: add it in the skill's setup");
  const std::string date = local_date(in.now);
  std::vector<std::string> topics;
  // Topics are split on commas, trimmed, and empty pieces are dropped, so "ai, , space" gives ai
  // and space. If nothing remains, the digest uses "technology".
  std::stringstream list(in.env("NEWS_TOPICS"));
  for (std::string t; std::getline(list, t, ',');) {
    t = util::trim(t);
    if (!t.empty()) topics.push_back(t);
  }
  if (topics.empty()) topics = {"technology"};
  std::string md = note_header("news-digest", date) + "# News digest, " + date + "\n\n";
  // Each topic gets its own section holding the line "No new articles.".
  for (const auto& t : topics) md += "## " + t + "\n\n- No new articles.\n\n";
  ScriptOutcome out;
  out.result.summary = "Digest of " + std::to_string(topics.size()) + " topics for " + date;
  out.result.data = {{"date", date}, {"topics", topics}};
  out.note = Note{"news-" + date + ".md", std::move(md)};
  return out;
}

// The mood dashboard: reads the runs handed in as JSON and draws one bar per day.
constexpr const char* kMoodView = R"HTML(<style>
body { font: 14px system-ui, sans-serif; margin: 16px; color: #222; background: #fff; }
@media (prefers-color-scheme: dark) { body { color: #eee; background: #1e1e1e; } }
.row { display: flex; align-items: center; gap: 8px; margin: 4px 0; }
.date { width: 96px; font-variant-numeric: tabular-nums; }
.bar { height: 14px; background: #6a8caf; border-radius: 3px; }
.note { opacity: .7; }
</style>
<h1>Mood</h1>
<p id="summary"></p>
<div id="rows"></div>
<script>
const data = JSON.parse(document.getElementById('skill-data').textContent);
const days = data.runs.filter(r => r.data && r.data.mood).reverse();
const rows = document.getElementById('rows');
let total = 0;
for (const r of days) {
  total += r.data.mood;
  const row = document.createElement('div');
  row.className = 'row';
  const date = document.createElement('span');
  date.className = 'date';
  date.textContent = r.data.date;
  const bar = document.createElement('span');
  bar.className = 'bar';
  bar.style.width = (r.data.mood * 40) + 'px';
  const note = document.createElement('span');
  note.className = 'note';
  note.textContent = r.data.note || '';
  row.append(date, bar, note);
  rows.append(row);
}
document.getElementById('summary').textContent = days.length
  ? days.length + ' entries, average ' + (total / days.length).toFixed(1)
  : 'No entries yet.';
</script>
)HTML";

std::vector<Template> make_catalogue() {
  std::vector<Template> all;
  // Fields are given by position in Template's declaration order: id, name, description, version,
  // runtime, details, command, phrases, env, view_html, schedule, script. Reordering Template's
  // fields would silently shift these values.
  all.push_back({"todo-weekly-review",
                 "Weekly review",
                 "Writes a weekly review note to fill in: what got done, what is open, what comes "
                 "next.",
                 "1.1.0",
                 "script",
                 {"Writes weekly-review-<date>.md among the skill notes.",
                  "An optional focus is written under Next week."},
                 "/weekly-review",
                 {"weekly review", "review my week"},
                 {},
                 "",
                 std::nullopt,
                 weekly_review});
  all.push_back({"memo-inbox",
                 "Memo inbox",
                 "Collects quick thoughts in one note per day.",
                 "1.0.0",
                 "script",
                 {"Each run adds a line with the time to inbox-<date>.md."},
                 "/inbox",
                 {"note this", "put in my inbox"},
                 {},
                 "",
                 std::nullopt,
                 memo_inbox});
  // The seed's five-field cron "0 8 * * *" means minute 0 of hour 8 every day, matching the 08:00
  // in the description. KORVEL_BRIEF_CITY is listed as optional.
  all.push_back({"schedule-morning-brief",
                 "Morning brief",
                 "Prepares a short brief every morning at 08:00.",
                 "1.2.0",
                 "script",
                 {"Importing it adds a schedule that runs it daily at 08:00.",
                  "Writes brief-<date>.md among the skill notes."},
                 "/brief",
                 {"morning brief"},
                 {{"KORVEL_BRIEF_CITY", true, "The place named in the brief."}},
                 "",
                 ScheduleSeed{"0 8 * * *", "Morning brief"},
                 morning_brief});
  all.push_back({"profile-check",
                 "Profile check",
                 "Reports which of the agent's profile documents are still empty.",
                 "1.0.0",
                 "script",
                 {"Reads the soul, user, memory and decisions documents.",
                  "Writes profile-check-<date>.md with their sizes."},
                 "/profile-check",
                 {"check my profile"},
                 {},
                 "",
                 std::nullopt,
                 profile_check});
  // The only template with a dashboard. kMoodView becomes view.html and reads each run's
  // data.date, data.mood and data.note, the fields mood_log puts in its result.
  all.push_back({"diary-mood",
                 "Mood log",
                 "Keeps a mood score from 1 to 5 with a short note, shown on a dashboard.",
                 "1.0.0",
                 "script",
                 {"Each run keeps the mood (1 to 5) and note of the day.",
                  "The dashboard draws the recent entries."},
                 "/mood",
                 {"log my mood", "how I feel"},
                 {},
                 kMoodView,
                 std::nullopt,
                 mood_log});
  all.push_back({"model-roles-report",
                 "Model report",
                 "Lists the configured models and which ones chat and build.",
                 "1.0.0",
                 "script",
                 {"Writes models-<date>.md with the model registry."},
                 "/models",
                 {"which models"},
                 {{"OLLAMA_HOST", true, "Address of a local Ollama server, named in the report."}},
                 "",
                 std::nullopt,
                 model_roles});
  // NEWS_API_KEY is marked as not optional, and news_digest also refuses to run without it.
  all.push_back({"news-digest",
                 "News digest",
                 "Writes a digest of the topics you follow.",
                 "0.3.0",
                 "script",
                 {"Needs a news service key.", "Writes news-<date>.md with one section per topic."},
                 "/news",
                 {"news digest", "what's new"},
                 {{"NEWS_API_KEY", false, "Key of the news service."},
                  {"NEWS_TOPICS", true, "Topics to follow, separated by commas."}},
                 "",
                 std::nullopt,
                 news_digest});
  return all;
}

// Writes a list under key, one "  - item" line per element. An empty vector gives just "key:",
// which parse_front_matter reads back as an empty array.
std::string list_block(const char* key, const std::vector<std::string>& items) {
  std::string out = std::string(key) + ":\n";
  for (const auto& i : items) out += "  - " + i + "\n";
  return out;
}

}  // namespace

// Builds the SKILL.md front matter in the form parse_front_matter reads: single-line "key: value"
// pairs and "- item" lists. Values are written as they stand, without quoting. Since a value is
// everything after the first colon, a description such as "Writes a weekly review note to fill in:
// what got done" survives intact.
std::string skill_markdown(const Template& t) {
  std::string md = "---\nname: " + t.name + "\ndescription: " + t.description +
                   "\nversion: " + t.version + "\nruntime: " + t.runtime + "\ntemplate: " + t.id +
                   "\ncommand: " + t.command + "\n" + list_block("phrases", t.phrases) +
                   list_block("details", t.details) + "---\n\n# " + t.name + "\n\n" +
                   t.description + "\n";
  if (!t.env.empty()) {
    md += "\n## Settings\n\n";
    for (const auto& e : t.env) {
      // Optional settings are marked, e.g. "- `NEWS_TOPICS` (optional): Topics to follow,
      // separated by commas."
      md += "- `" + e.name + "`" + (e.optional ? " (optional)" : "") + ": " + e.description + "\n";
    }
  }
  return md;
}

FileSet Template::files() const {
  // SKILL.md is always present; view.html joins it only for templates with a dashboard.
  FileSet f{{"SKILL.md", skill_markdown(*this)}};
  if (!view_html.empty()) f["view.html"] = view_html;
  return f;
}

Json Template::detail() const {
  // The record always reports enabled as true, and it includes the version too.
  return {{"id", id},
          {"name", name},
          {"description", description},
          {"details", details},
          {"runtime", runtime},
          {"version", version},
          {"invocation", {{"command", command}, {"phrases", phrases}}},
          {"enabled", true}};
}

const std::vector<Template>& catalogue() {
  // Built once on the first call (C++ makes this initialisation thread-safe) and kept for the rest
  // of the program, so pointers returned by find_template stay valid.
  static const std::vector<Template> all = make_catalogue();
  return all;
}

// Linear search; returns nullptr for an unknown id.
const Template* find_template(const std::string& id) {
  for (const auto& t : catalogue()) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

int compare_versions(const std::string& a, const std::string& b) {
  // Splits on dots. A part that is empty, holds a non-digit, or is 15 characters or longer becomes
  // 0, which also keeps stoll from overflowing. For example, "1.2-beta" gives [1, 0].
  auto parts = [](const std::string& v) {
    std::vector<long long> out;
    std::stringstream s(v);
    for (std::string p; std::getline(s, p, '.');) {
      long long n = 0;
      bool digits = !p.empty() && p.size() < 15;
      for (char c : p) digits = digits && c >= '0' && c <= '9';
      if (digits) n = std::stoll(p);
      out.push_back(n);
    }
    return out;
  };
  auto pa = parts(a), pb = parts(b);
  const std::size_t n = std::max(pa.size(), pb.size());
  // The shorter list is padded with zeros, so "1.2" and "1.2.0" compare equal.
  pa.resize(n, 0);
  pb.resize(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    // The first differing part decides: "1.10" against "1.9" gives [1, 10] against [1, 9], so the
    // result is 1.
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace korvel::skills
