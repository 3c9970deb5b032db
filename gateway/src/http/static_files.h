// Serves the built interface (root document, scripts, styles, manifest,
// service worker, icons) to browsers.
#pragma once

#include <filesystem>

#include "http/message.h"

namespace korvel::http {

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path ui_dir) : ui_dir_(std::move(ui_dir)) {}
  // Answers a GET or HEAD for an interface file (404 JSON when there is none).
  Response serve(const Request& req) const;

 private:
  std::filesystem::path ui_dir_;
};

}  // namespace korvel::http
