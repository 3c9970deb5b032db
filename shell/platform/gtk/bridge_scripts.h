// The scripts the shell injects into every page at document start.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace korvel::gtk {

// The isolated script world that holds the native message handler; page
// scripts and other frames cannot reach it.
inline constexpr const char* kBridgeWorld = "korvel-bridge";
inline constexpr const char* kBridgeHandler = "korvel";

// Page-world script: window.__KORVEL__, the Notification replacement and
// link interception. `label` is the window's label.
std::string page_script(std::string_view label);

// Bridge-world script: relays calls to the native handler and events to the page.
std::string_view relay_script();

// Bridge-world expression that delivers one event to the page's listeners.
std::string emit_expression(std::string_view event, const nlohmann::json& payload);

}  // namespace korvel::gtk
