/*
 * Table test of check_arguments: each case gives an argument value and the exact error expected,
 * or none.
 */
#include "arguments.h"

#include <gtest/gtest.h>

namespace korvel::gtk {
namespace {

using nlohmann::json;

// Extra keys are accepted. A null `multiple` counts as absent, while a null `url` is rejected. An
// array fails as a whole with its own message.
TEST(CheckArguments, AcceptsAndRejects) {
  const struct {
    json args;
    std::optional<std::string> error;
  } cases[] = {
      {{{"url", "https://x"}}, std::nullopt},
      {{{"url", "https://x"}, {"extra", 1}}, std::nullopt},
      {json::object(), "missing argument `url`"},
      {{{"url", nullptr}}, "invalid argument `url`: expected a string"},
      {{{"url", 5}}, "invalid argument `url`: expected a string"},
      {{{"url", "u"}, {"multiple", "yes"}}, "invalid argument `multiple`: expected a boolean"},
      {{{"url", "u"}, {"multiple", nullptr}}, std::nullopt},  // nullable: absent
      {{{"url", "u"}, {"filters", json::object()}},
       "invalid argument `filters`: expected an array"},
      {json::array(), "arguments must be an object"},
  };
  // Dumps the arguments on failure so the failing case can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(check_arguments(c.args, {{"url", ArgType::String, true},
                                       {"multiple", ArgType::Boolean, false, true},
                                       {"filters", ArgType::Array, false, true}}),
              c.error)
        << c.args.dump();
  }
}

}  // namespace
}  // namespace korvel::gtk
