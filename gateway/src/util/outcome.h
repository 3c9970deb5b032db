// An answer from a domain module to its routes: a status with the members to
// send, or an error text.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace korvel::util {

struct Outcome {
  int status = 200;
  std::string error;
  nlohmann::json body = nlohmann::json::object();

  static Outcome ok(nlohmann::json body) { return {200, "", std::move(body)}; }
  static Outcome fail(int status, std::string error) { return {status, std::move(error), {}}; }
  bool good() const { return status < 400; }
};

}  // namespace korvel::util
