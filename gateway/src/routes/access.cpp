// Remote access: access information, the tunnel and prevent-sleep.
#include "routes/routes.h"

namespace korvel::routes {

void register_access(http::Router&, app::Context&) {}

}  // namespace korvel::routes
