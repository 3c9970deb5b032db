/*
 * Gathers what happened on one local day: conversations with messages in it, to-dos added,
 * finished or due, and notes modified. gather_day builds the day's half-open window and the
 * following day's window. Each helper then reads its own source (the thread repository, the
 * store's to-do collection or the notes folder) and fills its part of DayActivity. An item whose
 * needed time is missing or does not parse is left out; the day as a whole still succeeds.
 */
#include "diary/activity.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "util/text.h"

namespace korvel::diary {

namespace fs = std::filesystem;

namespace {

// Half-open, so an instant exactly at the next day's start belongs to the next day.
struct Window {
  TimePoint start, end;  // [start, end)
  bool contains(TimePoint t) const { return t >= start && t < end; }
};

// A non-object or a non-text member gives an empty text, which time_of treats as absent.
std::string text_of(const Json& j, const char* name) {
  if (!j.is_object()) return {};
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<TimePoint> time_of(const Json& j, const char* name) {
  const std::string s = text_of(j, name);
  return s.empty() ? std::nullopt : parse_instant(s);
}

// The first time member that parses, else the fallback text.
std::optional<TimePoint> first_time(const Json& j, std::initializer_list<const char*> names,
                                    const std::string& fallback) {
  // The members are tried in the given order; the record's own time text is used only when none of
  // them parses.
  for (const char* n : names) {
    if (auto t = time_of(j, n)) return t;
  }
  return parse_instant(fallback);
}

std::vector<Conversation> conversations_of(const Window& w, const threads::ThreadRepo& threads) {
  struct Found {
    TimePoint first;
    Conversation conv;
  };
  std::vector<Found> found;
  for (const Json& t : threads.list()) {
    // A conversation last touched before the day has no message in it.
    if (auto updated = time_of(t, "updated_at"); updated && *updated < w.start) continue;
    const std::string id = text_of(t, "id");
    if (id.empty()) continue;
    std::optional<TimePoint> first;
    std::string first_user_text;
    int count = 0;
    // Only messages created inside the window count; the earliest orders the conversation, and the
    // first user message supplies a title when the thread has none.
    for (const Json& m : threads.messages(id)) {
      auto at = time_of(m, "created_at");
      if (!at || !w.contains(*at)) continue;
      ++count;
      if (!first || *at < *first) first = *at;
      if (first_user_text.empty() && text_of(m, "role") == "user")
        first_user_text = text_of(m, "content");
    }
    if (count == 0) continue;
    std::string title = util::collapse_space(text_of(t, "title"));
    if (title.empty()) title = threads::ThreadRepo::title_from(first_user_text);
    found.push_back({*first, Conversation{title, count}});
  }
  // A stable sort keeps repository order between conversations whose first messages share a time.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.first < b.first; });
  std::vector<Conversation> out;
  for (auto& f : found) out.push_back(std::move(f.conv));
  return out;
}

void todos_of(const Window& w, const Window& next_day, const store::Store& store,
              DayActivity& day) {
  // One to-do can appear in more than one list, e.g. both added and done on the same day.
  for (const auto& r : store.list(kTodos)) {
    const Json& t = r.data;
    const std::string text = util::collapse_space(text_of(t, "text"));
    if (text.empty()) continue;
    const bool done = text_of(t, "status") == "done";
    auto created = first_time(t, {"created_at"}, r.created_at);
    if (created && w.contains(*created)) day.todos_added.push_back(text);
    if (done) {
      // The finish time is the first of done_at, completed_at and updated_at that parses, else the
      // record's own update time.
      auto finished = first_time(t, {"done_at", "completed_at", "updated_at"}, r.updated_at);
      if (finished && w.contains(*finished)) day.todos_done.push_back(text);
    } else if (auto due = time_of(t, "due");
               due && *due < next_day.end && (!created || *created < w.end)) {
      // An open to-do counts as ahead when it is due before the end of the next day, overdue ones
      // included, unless it was created after this day.
      day.todos_ahead.push_back(text);
    }
  }
}

std::optional<TimePoint> modified_at(const fs::path& file) {
  struct stat st {};
  // lstat does not follow links, so symbolic links and other non-regular files give no time and
  // are left out; the nanoseconds are kept.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return TimePoint(std::chrono::seconds(st.st_mtim.tv_sec)) +
         std::chrono::duration_cast<TimePoint::duration>(
             std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

// The note's first line of text without heading marks, else its file name.
std::string note_title(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Only the first 4096 bytes are read; a note whose text starts later falls back to its file
  // name.
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // gcount gives the bytes actually read, so a short or unreadable file shrinks head, down to
  // empty.
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t nl = head.find('\n', at);
    if (nl == std::string::npos) nl = head.size();
    std::string line = util::trim(std::string_view(head).substr(at, nl - at));
    at = nl + 1;
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    line = util::trim(std::string_view(line).substr(hashes));
    // A "---" line is skipped, as in front matter fences, though lines between them are not; "##
    // Plan" gives "Plan".
    if (line == "---") continue;
    if (!line.empty()) return util::shorten(line, 60);
  }
  return file.stem().string();
}

std::vector<std::string> notes_of(const Window& w, const fs::path& notes_dir) {
  std::vector<std::pair<TimePoint, fs::path>> found;
  std::error_code ec;
  // Folders without permission are skipped; any other error ends the walk with what was found so
  // far, and a missing notes folder yields no notes.
  fs::recursive_directory_iterator it(notes_dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".md") continue;
    auto at = modified_at(p);
    if (at && w.contains(*at)) found.emplace_back(*at, p);
  }
  // Pairs sort by modification time, with ties ordered by path.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (const auto& [_, p] : found) out.push_back(note_title(p));
  return out;
}

}  // namespace

DayActivity gather_day(const Date& day, const threads::ThreadRepo& threads,
                       const store::Store& store, const fs::path& notes_dir) {
  const Window w{local_day_start(day), local_day_start(add_days(day, 1))};
  const Window next{w.end, local_day_start(add_days(day, 2))};
  DayActivity out;
  out.date = day;
  out.conversations = conversations_of(w, threads);
  todos_of(w, next, store, out);
  out.notes = notes_of(w, notes_dir);
  return out;
}

}  // namespace korvel::diary
