/*
 * Holds bounded_dump to the output of nlohmann's own dump: small messages are tried at a whole
 * range of bounds, and one message of about a megabyte shows how much memory the kept head takes.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/stdio/bounded_dump.hpp"

namespace ferrule::stdio {
namespace {

struct DumpCase {
  std::string name;
  nlohmann::json message;
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class BoundedDumps : public ::testing::TestWithParam<DumpCase> {};

// At every bound, from nothing to past the end: the kept bytes are the head of what the library's own dump
// writes, and the size is that dump's whole length.
TEST_P(BoundedDumps, KeepTheHeadOfTheWireFormAndMeasureAllOfIt) {
  const nlohmann::json& message = GetParam().message;
  // The replace handler matters for InvalidUtf8IsReplaced, as the default one throws on bad bytes.
  const std::string full = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Bounds count bytes, so some cuts fall inside an escape or a multi-byte character.
  for (std::size_t bound = 0; bound <= full.size() + 2; ++bound) {
    const BoundedDump dumped = bounded_dump(message, bound);
    ASSERT_EQ(dumped.size, full.size()) << "bound " << bound;
    ASSERT_EQ(dumped.text, full.substr(0, bound)) << "bound " << bound;
    ASSERT_EQ(dumped.complete(), bound >= full.size()) << "bound " << bound;
  }
}

// The literal "\xff\xfe" "cd" is split because a hex escape would otherwise swallow the c and d as
// further digits.
INSTANTIATE_TEST_SUITE_P(
    Messages, BoundedDumps,
    ::testing::Values(
        DumpCase{"Result", {{"jsonrpc", "2.0"}, {"id", 7}, {"result", {{"content", {{{"text", "a\"b\\c\n"}}}}}}}},
        DumpCase{"NonAsciiStaysUnescaped", {{"id", 1}, {"result", "caf\u00e9 \u2014 \xf0\x9f\x98\x80"}}},
        DumpCase{"InvalidUtf8IsReplaced", {{"id", 1}, {"result", std::string("ab\xff\xfe" "cd")}}},
        DumpCase{"NumbersAndEmptyContainers",
                 {{"id", -3}, {"result", {{"f", 1.5}, {"u", 18446744073709551615ULL}, {"e", nlohmann::json::array()},
                                          {"o", nlohmann::json::object()}, {"n", nullptr}, {"b", false}}}}}),
    [](const auto& info) { return info.param.name; });

TEST(BoundedDump, HoldsNoMoreThanItsBoundOfALongString) {
  const nlohmann::json message = {{"id", 1}, {"result", std::string(1 << 20, 'x')}};
  const BoundedDump dumped = bounded_dump(message, 100);
  EXPECT_EQ(dumped.text.size(), 100u);
  // The size alone would not reveal a full dump that was cut down afterwards; the capacity does.
  EXPECT_LT(dumped.text.capacity(), std::size_t{1} << 12);
  EXPECT_EQ(dumped.size, message.dump().size());
}

}  // namespace
}  // namespace ferrule::stdio
