// Placeholder until the pseudo-terminal runner lands: every start is refused.
#include "runner/jobs.h"

namespace korvel::runner {

struct Jobs::Impl {
  Listener listener;
};

Jobs::Jobs(boost::asio::io_context&, const app::Config&, store::Store&, live::Hub&, app::Clock&)
    : impl_(std::make_unique<Impl>()) {}
Jobs::~Jobs() = default;

void Jobs::set_listener(Listener listener) { impl_->listener = std::move(listener); }
void Jobs::recover() {}
Outcome Jobs::start(const RunSpec&) { return Outcome::fail(503, "runs are not available"); }
std::optional<Json> Jobs::job(const std::string&) const { return std::nullopt; }
Outcome Jobs::cancel(const std::string&) { return Outcome::fail(404, "unknown job"); }
Outcome Jobs::input(const std::string&, const std::string&) {
  return Outcome::fail(404, "unknown job");
}
Outcome Jobs::resize(const std::string&, int, int) { return Outcome::fail(404, "unknown job"); }
Outcome Jobs::terminal(const std::string&) const { return Outcome::fail(404, "unknown job"); }
Outcome Jobs::checkout_auto_branch(const Json&) {
  return Outcome::fail(409, "the task has no branch to check out");
}
void Jobs::discard(const Json&) {}
void Jobs::stop_for_task(const std::string&) {}
void Jobs::stop_all() {}

}  // namespace korvel::runner
