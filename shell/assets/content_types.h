// Content types of the files the shell serves from its own origin.
#pragma once

#include <string_view>

namespace korvel::assets {

// The MIME type for a file name, chosen by its extension (case-insensitive);
// "application/octet-stream" when the extension is unknown.
std::string_view content_type_for(std::string_view file_name);

}  // namespace korvel::assets
