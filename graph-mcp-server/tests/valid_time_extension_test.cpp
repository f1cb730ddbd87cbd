/*
 * Checks how the default for valid time is read from a manifest's extensions. Each case parses a
 * whole manifest, hands its extensions to the reader and expects either an optional default or an
 * exact error text. An absent block, or a block without the key, is accepted and gives no value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "server/manifest/workspace_manifest.hpp"
#include "valid_time_extension.hpp"

namespace tessel::mcp {
namespace {

struct ValidTimeBlockCase {
  const char* name;
  std::string manifest;
  std::optional<std::string> given;  // the default read, when accepted
  std::string error;                 // empty: accepted
};
void PrintTo(const ValidTimeBlockCase& c, std::ostream* os) { *os << c.name; }

class ValidTimeExtensionTest : public ::testing::TestWithParam<ValidTimeBlockCase> {};

TEST_P(ValidTimeExtensionTest, ReadsTheBlock) {
  auto manifest = ferrule::manifest::parse_manifest_text(GetParam().manifest, "/srv/proj/workspace_mcp.yaml");
  // Every manifest in the table must parse, so the errors expected below come from the reader of
  // the block and not from the manifest parser.
  ASSERT_TRUE(manifest) << manifest.error().display();
  const auto read = read_valid_time_extension(manifest->extensions);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, GetParam().given);
  } else {
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), GetParam().error);
  }
}

// The rejected value has the right shape but names no real day; the reader puts the key's path in
// front of this text.
const std::string kNotToday = "valid-time default '2024-02-30' is not 'today', 'all' or a YYYY-MM-DD date";

// Accepted words are trimmed and lowered, so ' ALL ' is returned as "all" and Today as "today".
// 2024 is a leap year, so 29 February passes while 30 February is refused, which shows that the
// calendar is checked and not just the pattern. An unknown key is an error even beside a valid
// default.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ValidTimeExtensionTest,
    ::testing::Values(
        ValidTimeBlockCase{"NoExtensions", "name: shop\n", std::nullopt, ""},
        ValidTimeBlockCase{"NoBlock", "extensions: {value_codecs: []}\n", std::nullopt, ""},
        ValidTimeBlockCase{"NoDefaultKey", "extensions: {valid_time: {}}\n", std::nullopt, ""},
        ValidTimeBlockCase{"AllInCapitals", "extensions: {valid_time: {default: ' ALL '}}\n", "all", ""},
        ValidTimeBlockCase{"Today", "extensions: {valid_time: {default: Today}}\n", "today", ""},
        ValidTimeBlockCase{"Day", "extensions: {valid_time: {default: '2024-02-29'}}\n", "2024-02-29", ""},
        ValidTimeBlockCase{"NotAMapping", "extensions: {valid_time: today}\n", std::nullopt,
                           "extensions.valid_time must be a map with an optional 'default' key"},
        ValidTimeBlockCase{"SecondKey", "extensions: {valid_time: {default: all, axis: valid}}\n", std::nullopt,
                           "extensions.valid_time: unknown key 'axis'; the only key is 'default'"},
        ValidTimeBlockCase{"DefaultNotText", "extensions: {valid_time: {default: [all]}}\n", std::nullopt,
                           "extensions.valid_time.default must be 'today', 'all' or a YYYY-MM-DD date"},
        ValidTimeBlockCase{"NoSuchDay", "extensions: {valid_time: {default: '2024-02-30'}}\n", std::nullopt,
                           "extensions.valid_time.default: " + kNotToday}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp
