#include "routes/routes.h"

namespace korvel::routes {

void register_schedules(http::Router& /*router*/, app::Context& /*ctx*/) {}

}  // namespace korvel::routes
