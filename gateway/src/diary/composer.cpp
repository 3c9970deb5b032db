/*
 * Turns a day's activity, and later a run of stored entries, into the diary's JSON texts by fixed
 * rules. compose_entry counts the day's conversations, messages, finished and added to-dos and
 * notes into Counts. It picks an emoji and a title by the same priority (conversations, finished
 * to-dos, notes, added to-dos) and stores the counts under "stats". compose_review reads those
 * "stats" back from each entry in its range with Counts::add, sums them, and builds the period's
 * title, summary, points and insights. Helpers shorten and quote item texts and join lists as
 * English phrases.
 */
#include "diary/composer.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "util/text.h"

namespace korvel::diary {

namespace {

constexpr std::size_t kListed = 5;  // items named in a list before "and N more"

// Collapses whitespace, shortens the text to 60 through util::shorten and wraps it in curly double
// quotes.
std::string quoted(const std::string& text) {
  return "\u201c" + util::shorten(util::collapse_space(text), 60) + "\u201d";
}

// Example: counted(1, "note", "notes") is "1 note", and a count of 0 gives "0 notes".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// “a”, “b” and “c”; past kListed: “a”, …, “e” and 3 more.
std::string name_list(const std::vector<std::string>& items) {
  // With seven items: five quoted names joined by commas, then " and 2 more". With three items the
  // last is joined by " and ". With none the result is empty.
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < items.size() && i < kListed; ++i) shown.push_back(quoted(items[i]));
  const std::size_t rest = items.size() - shown.size();
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) out += (i + 1 == shown.size() && rest == 0) ? " and " : ", ";
    out += shown[i];
  }
  if (rest > 0) out += " and " + std::to_string(rest) + " more";
  return out;
}

// Gives "a", "a and b" or "a, b and c"; no parts give an empty string.
std::string sentence_of(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// The counts that make a day's or a period's summary.
struct Counts {
  std::size_t conversations = 0, messages = 0, done = 0, added = 0, notes = 0;
  // Messages are left out here, so a day with nothing but a message count would still be quiet;
  // summary() never mentions messages either.
  bool quiet() const { return conversations == 0 && done == 0 && added == 0 && notes == 0; }
  std::string summary() const {
    std::vector<std::string> parts;
    if (conversations > 0) parts.push_back(counted(conversations, "conversation", "conversations"));
    if (done > 0) parts.push_back(counted(done, "to-do done", "to-dos done"));
    if (added > 0) parts.push_back(counted(added, "to-do added", "to-dos added"));
    if (notes > 0) parts.push_back(counted(notes, "note written", "notes written"));
    return sentence_of(parts);
  }
  Json to_json() const {
    return {{"conversations", conversations},
            {"messages", messages},
            {"todos_done", done},
            {"todos_added", added},
            {"notes", notes}};
  }
  void add(const Json& stats) {
    if (!stats.is_object()) return;
    auto count = [&](const char* name) -> std::size_t {
      auto it = stats.find(name);
      // Only unsigned JSON numbers count: a missing member, a string or a negative number adds 0,
      // and a non-object `stats` adds nothing.
      return it != stats.end() && it->is_number_unsigned() ? it->get<std::size_t>() : 0;
    };
    conversations += count("conversations");
    messages += count("messages");
    done += count("todos_done");
    added += count("todos_added");
    notes += count("notes");
  }
};

// The emoji of the day's main activity; ties go to the earlier of
// conversations, finished to-dos, notes and added to-dos.
std::string emoji_for(const Counts& c) {
  if (c.quiet()) return "\U0001F4DD";  // memo
  const std::array<std::pair<std::size_t, const char*>, 4> kinds = {{
      {c.conversations, "\U0001F5E3\uFE0F"},  // speaking head
      {c.done, "\U0001F3AF"},                 // target
      {c.notes, "\U0001F4A1"},                // light bulb
      {c.added, "\U0001F4C5"},                // calendar
  }};
  // Only a strictly larger count replaces the best so far, which lets ties keep the earlier kind:
  // 2 conversations and 2 finished to-dos give the speaking head.
  auto best = kinds.begin();
  for (auto it = kinds.begin(); it != kinds.end(); ++it) {
    if (it->first > best->first) best = it;
  }
  return best->second;
}

std::vector<std::string> limited(const std::vector<std::string>& items, const std::string& prefix,
                                 std::size_t max) {
  std::vector<std::string> out;
  // Takes at most `max` items, each with its whitespace collapsed, shortened to 80 and prefixed.
  for (std::size_t i = 0; i < items.size() && i < max; ++i)
    out.push_back(prefix + util::shorten(util::collapse_space(items[i]), 80));
  return out;
}

std::string text_of(const Json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Non-string elements are dropped; a missing or non-array member gives an empty array.
Json strings_of(const Json& j, const char* name) {
  Json out = Json::array();
  auto it = j.find(name);
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) out.push_back(v);
  return out;
}

// Indexed by month - 1 and by iso_weekday - 1 to label review points such as "Mon 5 Feb".
const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
const char* kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

}  // namespace

Json compose_entry(const DayActivity& day) {
  Counts c;
  c.conversations = day.conversations.size();
  for (const auto& conv : day.conversations) c.messages += static_cast<std::size_t>(conv.messages);
  c.done = day.todos_done.size();
  c.added = day.todos_added.size();
  c.notes = day.notes.size();

  std::vector<std::string> titles;
  // Untitled conversations still appear under a placeholder, so the list keeps one name per
  // conversation.
  for (const auto& conv : day.conversations)
    titles.push_back(conv.title.empty() ? "Untitled conversation" : conv.title);

  // The title falls back in the order the emoji prefers: first conversation, first finished to-do,
  // first note, then first added to-do.
  std::string title = "A quiet day";
  if (!titles.empty()) {
    title = titles.front();
  } else if (!day.todos_done.empty()) {
    title = day.todos_done.front();
  } else if (!day.notes.empty()) {
    title = day.notes.front();
  } else if (!day.todos_added.empty()) {
    title = day.todos_added.front();
  }
  title = util::shorten(util::collapse_space(title), 60);

  // Example: 2 conversations and 1 finished to-do give "2 conversations and 1 to-do done."
  std::string summary =
      c.quiet() ? "A quiet day: no conversations, notes or to-dos." : c.summary() + ".";
  std::vector<std::string> story;
  if (c.conversations > 0) {
    story.push_back("Talked with the agent in " +
                    counted(c.conversations, "conversation", "conversations") + " (" +
                    counted(c.messages, "message", "messages") + "): " + name_list(titles) + ".");
  }
  // Finished and added to-dos share one paragraph, with the finished ones first.
  if (c.done > 0 || c.added > 0) {
    std::string p;
    if (c.done > 0)
      p +=
          "Finished " + counted(c.done, "to-do", "to-dos") + ": " + name_list(day.todos_done) + ".";
    if (c.added > 0) {
      if (!p.empty()) p += " ";
      p += "Added " + counted(c.added, "new to-do", "new to-dos") + ": " +
           name_list(day.todos_added) + ".";
    }
    story.push_back(p);
  }
  if (c.notes > 0)
    story.push_back("Wrote or edited " + counted(c.notes, "note", "notes") + ": " +
                    name_list(day.notes) + ".");
  if (story.empty())
    story.push_back("Nothing was recorded for this day: no conversations, notes or to-dos.");
  // Says that no model wrote it: the entry is the scripted stand-in's.
  story.push_back("(Written by rule from the day's records: no model wrote this entry.)");
  std::string story_text;
  // Paragraphs are joined with a blank line between them, and the marker line pushed just above is
  // always the last.
  for (const auto& p : story) story_text += (story_text.empty() ? "" : "\n\n") + p;

  // At most three each of conversations, finished to-dos and notes, in that order, so there are at
  // most nine highlights.
  std::vector<std::string> highlights = limited(titles, "Conversation: ", 3);
  for (auto& h : limited(day.todos_done, "Done: ", 3)) highlights.push_back(std::move(h));
  for (auto& h : limited(day.notes, "Note: ", 3)) highlights.push_back(std::move(h));

  std::vector<std::string> insights;
  if (c.conversations > 0 && c.messages >= 20)
    insights.push_back("A long day of conversation: " + std::to_string(c.messages) + " messages.");
  // The "closed" line needs at least one finished to-do and no fewer finished than added.
  // Otherwise, when more were added, the growth is reported: 2 done and 5 added give "grew by 3".
  if (c.done > 0 && c.done >= c.added)
    insights.push_back("More to-dos were closed than opened.");
  else if (c.added > c.done)
    insights.push_back("The to-do list grew by " + std::to_string(c.added - c.done) + ".");
  if (c.notes > 0 && c.conversations > 0)
    insights.push_back("Notes were kept alongside the conversations.");

  // "stats" holds the counts that compose_review reads back. "tomorrow" lists up to five due or
  // late to-dos, with no prefix.
  return Json{{"date", format_date(day.date)},
              {"emoji", emoji_for(c)},
              {"title", title},
              {"summary", summary},
              {"story", story_text},
              {"insights", insights},
              {"highlights", highlights},
              {"tomorrow", limited(day.todos_ahead, "", kListed)},
              {"stats", c.to_json()},
              {"by", "scripted"}};
}

Json compose_review(const std::string& period, const std::string& key, const Date& start,
                    const Date& end, const std::vector<Json>& entries) {
  // Pointers into `entries` keep the filtered days without copying. Entries whose "date" does not
  // parse, or lies outside start..end, are dropped.
  std::vector<const Json*> days;
  for (const auto& e : entries) {
    auto d = parse_date(text_of(e, "date"));
    if (d && *d >= start && *d <= end) days.push_back(&e);
  }
  // Oldest first, so points and highlights follow the calendar and days.back() is the last logged
  // day.
  std::sort(days.begin(), days.end(),
            [](const Json* a, const Json* b) { return text_of(*a, "date") < text_of(*b, "date"); });

  Counts total;
  Json points = Json::array();
  Json highlights = Json::array();
  std::size_t active = 0;
  for (const Json* e : days) {
    Counts c;
    // Quiet days still add to the totals but are skipped for points, highlights and the active
    // count.
    c.add(e->contains("stats") ? (*e)["stats"] : Json());
    total.add(e->contains("stats") ? (*e)["stats"] : Json());
    if (c.quiet()) continue;
    ++active;
    // The dereference holds because every pointer kept above has a date that parsed.
    const Date d = *parse_date(text_of(*e, "date"));
    std::string label = std::string(kWeekdays[iso_weekday(d) - 1]) + " " + std::to_string(d.day) +
                        " " + std::string(kMonths[d.month - 1]).substr(0, 3);
    std::string line = text_of(*e, "title");
    if (line.empty()) line = text_of(*e, "summary");
    // At most 10 points and 8 highlights are kept, taken from the earliest active days first.
    if (points.size() < 10) points.push_back(label + ": " + line);
    for (const auto& h : strings_of(*e, "highlights")) {
      if (highlights.size() < 8) highlights.push_back(h);
    }
  }

  const bool week = period == "week";
  std::string title;
  if (week) {
    // start is the Monday, which lies in the same ISO week as the whole range. The ISO year can
    // differ from the calendar year: a week starting 2020-12-28 is "Week 53 of 2020".
    const IsoWeek w = iso_week(start);
    title = "Week " + std::to_string(w.week) + " of " + std::to_string(w.year);
  } else {
    title = std::string(kMonths[start.month - 1]) + " " + std::to_string(start.year);
  }
  // Example: 7 logged days holding only 3 conversations give "7 days logged: 3 conversations."
  std::string summary =
      days.empty() ? std::string("No days were logged.")
                   : counted(days.size(), "day", "days") + " logged" +
                         (total.quiet() ? ", all of them quiet." : ": " + total.summary() + ".");

  std::string story = "This " + std::string(week ? "week" : "month") + " had " +
                      counted(active, "active day", "active days") + " out of " +
                      counted(days.size(), "logged day", "logged days") + ".";
  if (total.conversations > 0)
    story += "\n\nThe agent took part in " +
             counted(total.conversations, "conversation", "conversations") + " with " +
             counted(total.messages, "message", "messages") + ".";
  if (total.done > 0 || total.added > 0)
    story += "\n\nTo-dos: " + std::to_string(total.done) + " done, " + std::to_string(total.added) +
             " added.";

  Json insights = Json::array();
  // Unlike the day entry, a tie between finished and added to-dos gives no line here.
  if (total.done > total.added) insights.push_back("More to-dos were closed than opened.");
  // True when fewer than half the logged days were active: 3 active of 7 gives 6 < 7.
  if (!days.empty() && active * 2 < days.size()) insights.push_back("Most logged days were quiet.");

  // The review's look-ahead is the last logged day's "tomorrow" list, as that entry stored it.
  Json tomorrow = days.empty() ? Json::array() : strings_of(*days.back(), "tomorrow");

  return Json{{"period", period},
              {"key", key},
              {"range", {{"start", format_date(start)}, {"end", format_date(end)}}},
              {"emoji", week ? "\U0001F5D3\uFE0F" : "\U0001F4C5"},
              {"title", title},
              {"summary", summary},
              {"points", points},
              {"story", story},
              {"insights", insights},
              {"highlights", highlights},
              {"tomorrow", tomorrow},
              {"stats", total.to_json()}};
}

}  // namespace korvel::diary
