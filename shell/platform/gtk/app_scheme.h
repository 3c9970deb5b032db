// Serves the embedded interface to the web views from the application's own
// origin, korvel-app://localhost, registered as secure and CORS-enabled.
#pragma once

#include <webkit2/webkit2.h>

namespace korvel::gtk {

void register_app_scheme(WebKitWebContext* context);

}  // namespace korvel::gtk
