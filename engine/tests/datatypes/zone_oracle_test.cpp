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

namespace tessel::datatypes {
namespace {

// Debian's interpreter, the one the build and the Python tests use; the first python3 on PATH may be another.
constexpr const char* kPython = "/usr/bin/python3";

// Runs the case generator and returns what it printed; an empty text with a message if it could not run.
std::string cases_text(std::string& problem) {
  if (const char* path = std::getenv("VANTREL_ZONE_CASES")) {
    std::ifstream in(path);
    if (!in) problem = std::string("cannot read ") + path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::string command =
      std::string(kPython) + " " + VANTREL_SOURCE_DIR + "/tests/python/zone_cases.py";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    problem = "cannot start " + command;
    return {};
  }
  std::string text;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  if (const int status = ::pclose(pipe); status != 0) {
    problem = command + " exited with status " + std::to_string(status);
  }
  return text;
}

TEST(ZoneOracle, OffsetsAndWallTimesMatchZoneinfo) {
  std::string problem;
  std::istringstream in(cases_text(problem));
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
