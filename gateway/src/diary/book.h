// The written diary: one entry per date and the weekly and monthly reviews,
// kept in the record store.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diary/calendar.h"
#include "diary/composer.h"
#include "store/store.h"

namespace korvel::diary {

inline constexpr const char* kEntries = "diary";
inline constexpr const char* kReviews = "diary-reviews";

// The day a run without a date writes: the day that is ending. The daily run
// comes late in the evening and writes that same day; a run in the small
// hours (before noon) still writes the day before.
Date ending_day(TimePoint now);

// The days a gateway that was off missed, oldest first: those after
// `last_written` and before `today`, at most `limit` of them (the latest).
// None when nothing was ever written: a new diary has nothing to catch up.
std::vector<Date> missed_days(std::optional<Date> last_written, const Date& today, int limit);

class Book {
 public:
  explicit Book(store::Store& store) : store_(store) {}

  // Entries, the most recent date first.
  std::vector<Json> entries() const;
  // Reviews, the most recent period first (a week before the month it ends in).
  std::vector<Json> reviews() const;
  std::optional<Json> entry(const Date& date) const;
  // The date of the most recent entry.
  std::optional<Date> last_date() const;

  struct Written {
    Json entry;
    std::vector<Json> reviews;  // the reviews the day completed
  };
  // Writes (or rewrites) the day's entry from its activity; on the last day
  // of an ISO week also the week's review, on the last day of a month also
  // the month's. All of it is kept together or not at all.
  Written write_day(const DayActivity& day);
  // The same with the entry already written (by a model, say).
  Written write_day(const DayActivity& day, Json composed);

 private:
  store::Store& store_;
};

}  // namespace korvel::diary
