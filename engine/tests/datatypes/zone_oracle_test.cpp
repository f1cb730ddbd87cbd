// Compares zone offsets and wall-time resolution with cases computed by Python's zoneinfo at test time.
// Both read this machine's own zone data; a table computed elsewhere would hold only where zone-data releases
// happen to agree. VANTREL_ZONE_CASES names a ready file of cases instead (tests/python/test_zone_oracle.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "datatypes/local_datetime.hpp"
#include "datatypes/time_zone.hpp"
#include "support/python_cases.hpp"

namespace tessel::datatypes {
namespace {

TEST(ZoneOracle, OffsetsAndWallTimesMatchZoneinfo) {
  std::string problem;
  std::istringstream in(tessel::testing::python_cases("VANTREL_ZONE_CASES", "zone_cases.py", problem));
  ASSERT_EQ(problem, "");
  std::string line;
  std::size_t checked = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, kind, input, expected;
    std::getline(fields, name, '\t');
    std::getline(fields, kind, '\t');
    std::getline(fields, input, '\t');
    std::getline(fields, expected);
    const auto zone = zone_by_name(name);
    ASSERT_TRUE(zone) << name;
    if (kind == "utc") {
      const auto utc = local_datetime_from_epoch_seconds(std::stoll(input), 0);
      ASSERT_TRUE(utc);
      EXPECT_EQ(offset_at_utc(*zone, *utc), std::stoi(expected)) << line;
    } else {
      ASSERT_EQ(kind, "wall") << line;
      const auto local = parse_local_datetime_iso(input);
      ASSERT_TRUE(local) << line;
      const auto resolved = resolve_offset(*local, std::nullopt, *zone);
      ASSERT_TRUE(resolved) << line;
      std::istringstream want(expected);
      std::int64_t seconds = 0;
      std::int32_t offset = 0;
      want >> seconds >> offset;
      EXPECT_EQ(epoch_seconds(resolved->utc), seconds) << line;
      EXPECT_EQ(resolved->offset_secs, offset) << line;
    }
    ++checked;
  }
  EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace tessel::datatypes
