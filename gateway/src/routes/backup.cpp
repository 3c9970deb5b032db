// Data export and import.
#include "routes/routes.h"

namespace korvel::routes {

void register_backup(http::Router&, app::Context&) {}

}  // namespace korvel::routes
