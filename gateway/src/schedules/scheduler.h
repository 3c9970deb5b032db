// Runs each enabled schedule's skill when its time comes. A short periodic
// check compares the clock with the instant of the previous check, so a clock
// that is moved (tests move it) is noticed: every schedule whose next run fell
// between the two checks runs once, however many runs were passed over, and a
// clock moved back runs nothing.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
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

 private:
  void arm();

  boost::asio::steady_timer timer_;
  app::Clock& clock_;
  store::Store& store_;
  skills::Runners& runners_;
  std::unique_ptr<Zone> zone_;
  std::chrono::milliseconds period_{1000};
  std::optional<Seconds> last_check_;
};

}  // namespace korvel::schedules
