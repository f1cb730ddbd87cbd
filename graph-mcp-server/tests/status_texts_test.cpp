/*
 * Checks the small text helpers for status output: compact ages, UTC timestamps and paths
 * normalised by text alone. The inputs are fixed values, apart from the working directory, which
 * the path test reads to build its expectation for relative paths.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tools/status_texts.hpp"

namespace tessel::mcp::tools {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

struct AgeCase {
  // In seconds; a negative value puts the moment after now.
  std::int64_t elapsed;
  const char* text;
};
void PrintTo(const AgeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class FormatAgeTest : public ::testing::TestWithParam<AgeCase> {};

// Both times derive from one fixed moment, so the result does not depend on the clock.
TEST_P(FormatAgeTest, IsCompact) {
  const system_clock::time_point now{seconds(2'000'000'000)};
  EXPECT_EQ(format_age(now - seconds(GetParam().elapsed), now), GetParam().text);
}

// Smaller units are dropped, not rounded: 3661 seconds is 1h 1m with one second left over, and
// 90060 seconds is 1d 1h without its minute. A moment in the future reads as 0s.
INSTANTIATE_TEST_SUITE_P(Boundaries, FormatAgeTest,
                         ::testing::Values(AgeCase{-5, "0s"}, AgeCase{59, "59s"}, AgeCase{60, "1m"},
                                           AgeCase{3599, "59m"}, AgeCase{3600, "1h 0m"}, AgeCase{3661, "1h 1m"},
                                           AgeCase{86399, "23h 59m"}, AgeCase{86400 + 3600 + 60, "1d 1h"}));

// The second check needs rounding down: 100 ms before the epoch belongs to second -1, whereas
// cutting towards zero would give 00:00:00 of the next day.
TEST(FormatUtcTimestamp, DropsTheFractionTowardsTheEarlierSecond) {
  const system_clock::time_point epoch{};
  EXPECT_EQ(format_utc_timestamp(epoch + std::chrono::milliseconds(1900)), "1970-01-01T00:00:01Z");
  EXPECT_EQ(format_utc_timestamp(epoch - std::chrono::milliseconds(100)), "1969-12-31T23:59:59Z");
}

struct PathCase {
  const char* input;
  const char* normalised;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

class NormalizeTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(NormalizeTest, FoldsComponentsWithoutTheFileSystem) {
  const auto cwd = std::filesystem::current_path();
  const std::string input = GetParam().input;
  const auto result = normalize_path_lexically(input);
  ASSERT_TRUE(result.has_value());
  const std::string expected = GetParam().normalised;
  // A relative input is expected to come back absolute, resolved against the working directory.
  EXPECT_EQ(*result, expected.starts_with("/") ? std::filesystem::path(expected) : cwd / expected);
}

// Parent steps beyond the root are absorbed: "/a/b/../../../c" goes up three levels from a depth
// of two and still ends as "/c".
INSTANTIATE_TEST_SUITE_P(Paths, NormalizeTest,
                         ::testing::Values(PathCase{"a/./b/../c", "a/c"}, PathCase{"/..", "/"},
                                           PathCase{"/x//y/", "/x/y"}, PathCase{"/a/b/../../../c", "/c"}));

}  // namespace
}  // namespace tessel::mcp::tools
