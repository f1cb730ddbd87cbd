#include "graph/features/temporal/valid_time_records.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tessel::graph::features::temporal {
namespace {

// A failing case's parameter reads as the convention's name, as a declaration spells it, not as the enum's byte.
TEST(ValidityConventionPrinter, PrintsAsItsName) {
  const std::map<ValidityConvention, std::string> names{{ValidityConvention::Closed, "closed"},
                                                        {ValidityConvention::HalfOpen, "half_open"}};
  for (const auto& [convention, name] : names) {
    EXPECT_EQ(::testing::PrintToString(convention), name);
    EXPECT_EQ(validity_convention_name(convention), name);
  }
}

}  // namespace
}  // namespace tessel::graph::features::temporal
