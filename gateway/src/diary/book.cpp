/*
 * Reads and writes the diary's records in the store and works out which days a run should write.
 * Entries are kept under their "YYYY-MM-DD" date and reviews under "period:key". Listings skip
 * records whose data is not an object and order the rest newest first by plain string comparison,
 * which works because the dates are fixed width. write_day puts the entry, then rebuilds any week
 * or month review the date closes by reading that period's entries back from the store inside the
 * same transaction.
 */
#include "diary/book.h"

#include <algorithm>

namespace korvel::diary {

namespace {

std::string text_of(const Json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string range_member(const Json& review, const char* name) {
  auto it = review.find("range");
  return it != review.end() && it->is_object() ? text_of(*it, name) : std::string();
}

}  // namespace

// Moving back 12 hours before taking the local date: a run at 23:30 lands on 11:30 the same day,
// and one at 02:00 lands on 14:00 the day before.
Date ending_day(TimePoint now) { return local_date(now - std::chrono::hours(12)); }

// Example: last written 2024-03-01, today 2024-03-05 and limit 2 give 03-03 and 03-04. Today
// itself is never included, and a last date on or after today gives none.
std::vector<Date> missed_days(std::optional<Date> last_written, const Date& today, int limit) {
  std::vector<Date> out;
  if (!last_written || limit <= 0) return out;
  Date from = add_days(*last_written, 1);
  const Date earliest = add_days(today, -limit);
  if (from < earliest) from = earliest;
  for (Date d = from; d < today; d = add_days(d, 1)) out.push_back(d);
  return out;
}

std::vector<Json> Book::entries() const {
  std::vector<Json> out;
  for (const auto& r : store_.list(kEntries)) {
    if (r.data.is_object() && parse_date(text_of(r.data, "date"))) out.push_back(r.data);
  }
  std::sort(out.begin(), out.end(),
            [](const Json& a, const Json& b) { return text_of(a, "date") > text_of(b, "date"); });
  return out;
}

std::vector<Json> Book::reviews() const {
  std::vector<Json> out;
  for (const auto& r : store_.list(kReviews)) {
    if (r.data.is_object()) out.push_back(r.data);
  }
  std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    const std::string ea = range_member(a, "end"), eb = range_member(b, "end");
    if (ea != eb) return ea > eb;
    // Same last day: the week first, then the month.
    const std::string pa = text_of(a, "period"), pb = text_of(b, "period");
    if (pa != pb) return pa == "week";
    return text_of(a, "key") > text_of(b, "key");
  });
  return out;
}

std::optional<Json> Book::entry(const Date& date) const {
  auto r = store_.get(kEntries, format_date(date));
  if (!r || !r->data.is_object()) return std::nullopt;
  return r->data;
}

std::optional<Date> Book::last_date() const {
  std::optional<Date> last;
  for (const auto& r : store_.list(kEntries)) {
    const auto d = r.data.is_object() ? parse_date(text_of(r.data, "date")) : std::nullopt;
    if (d && (!last || *d > *last)) last = d;
  }
  return last;
}

Book::Written Book::write_day(const DayActivity& day) { return write_day(day, compose_entry(day)); }

// The entry is put before the reviews are composed because each review reads its days back through
// entry(), so the day being written counts in its own week and month. A review is rebuilt only on
// its closing day, so rewriting an earlier day leaves the stored review as it was.
Book::Written Book::write_day(const DayActivity& day, Json composed) {
  Written out;
  out.entry = std::move(composed);
  const Date& d = day.date;
  store_.transaction([&] {
    store_.put(kEntries, format_date(d), out.entry);
    auto review = [&](const std::string& period, const std::string& key, Date start, Date end) {
      std::vector<Json> days;
      for (Date at = start; at <= end; at = add_days(at, 1)) {
        if (auto e = entry(at)) days.push_back(std::move(*e));
      }
      Json r = compose_review(period, key, start, end, days);
      store_.put(kReviews, period + ":" + key, r);
      out.reviews.push_back(std::move(r));
    };
    // A Sunday that is also a month's last day writes both reviews, the week first, so `reviews`
    // holds the week before the month.
    if (d == week_end(d)) review("week", week_key(d), week_start(d), d);
    if (d == month_end(d)) review("month", month_key(d), month_start(d), d);
  });
  return out;
}

}  // namespace korvel::diary
