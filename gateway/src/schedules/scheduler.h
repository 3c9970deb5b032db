// Runs each enabled schedule's skill when its time comes. A short periodic
// check compares the clock with the instant of the previous check, so a clock
// that is moved (tests move it) is noticed: every schedule whose next run fell
// between the two checks runs once, however many runs were passed over, and a
// clock moved back runs nothing.
//
// Each schedule's next run is kept between checks, so a check costs only the
// schedules that are due. The kept runs are worked out again for schedules
// whose records changed (read back from the store only when its schedules
// changed), and for all of them when the clock moves back or the zone's
// offset changes.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/clock.h"
#include "schedules/zone.h"
#include "skills/runners.h"
#include "store/store.h"

namespace korvel::schedules {

class Scheduler : public std::enable_shared_from_this<Scheduler> {
 public:
  Scheduler(boost::asio::io_context& io, app::Clock& clock, store::Store& store,
            skills::Runners& runners, std::unique_ptr<Zone> zone);

  // Checks every `period` on the executor until the scheduler is destroyed.
  void start(std::chrono::milliseconds period);
  // One check now: runs what came due since the previous check and records
  // each schedule's last and next run. Answers the ids that ran.
  std::vector<std::string> check();

  const Zone& zone() const { return *zone_; }
  // Next-run searches made so far (each one may cover years of calendar).
  std::size_t next_run_searches() const { return searches_; }

 private:
  struct Kept {
    std::string cron;  // as the record holds it
    bool enabled = true;
    std::optional<Seconds> next;
  };
  void arm();
  // Brings the kept runs in line with the store's records.
  void reload(Seconds from);
  // Works the next run out again, from `from`, and keeps it.
  void recompute(const std::string& id, Kept& kept, Seconds from);
  bool annotate(store::Json& data, const Kept& kept) const;

  std::map<std::string, Kept> kept_;
  std::set<std::pair<Seconds, std::string>> due_;  // (next run, id) of enabled schedules
  std::optional<store::Store::Revision> loaded_;
  std::optional<std::chrono::seconds> offset_;
  std::size_t searches_ = 0;

  boost::asio::steady_timer timer_;
  app::Clock& clock_;
  store::Store& store_;
  skills::Runners& runners_;
  std::unique_ptr<Zone> zone_;
  std::chrono::milliseconds period_{1000};
  std::optional<Seconds> last_check_;
};

}  // namespace korvel::schedules
