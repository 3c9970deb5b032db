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

class Book {
 public:
  explicit Book(store::Store& store) : store_(store) {}

  // Entries, the most recent date first.
  std::vector<Json> entries() const;
  // Reviews, the most recent period first (a week before the month it ends in).
  std::vector<Json> reviews() const;
  std::optional<Json> entry(const Date& date) const;

  struct Written {
    Json entry;
    std::vector<Json> reviews;  // the reviews the day completed
  };
  // Writes (or rewrites) the day's entry from its activity; on the last day
  // of an ISO week also the week's review, on the last day of a month also
  // the month's. All of it is kept together or not at all.
  Written write_day(const DayActivity& day);

 private:
  store::Store& store_;
};

}  // namespace korvel::diary
