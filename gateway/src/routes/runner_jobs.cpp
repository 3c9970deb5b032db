// Runner jobs: the job records, terminal snapshots, input, resize and cancel.
#include "routes/routes.h"

namespace korvel::routes {

void register_runner_jobs(http::Router&, app::Context&) {}

}  // namespace korvel::routes
