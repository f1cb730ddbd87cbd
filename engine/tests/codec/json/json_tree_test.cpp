/*
 * Pins the tree that read_json_value builds and the text written from a tree, above all which kind
 * each number gets. The table reads a document and writes it compact again, so reading and writing
 * are judged together. The other tests take the two apart, by writing trees built by hand and by
 * comparing a read tree kind by kind.
 */
#include "codec/json/json_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "support/exact_json.hpp"

namespace tessel::codec::json {
namespace {

// A document read into a tree and written compact again: the form a `.tsl` head records its metadata in.
struct TreeCase {
  std::string name;
  std::string text;
  std::string written;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class JsonTreeRewrite : public ::testing::TestWithParam<TreeCase> {};

TEST_P(JsonTreeRewrite, KeepsEachNumberKindAndSortsKeys) {
  JsonReader reader(GetParam().text);
  auto tree = read_json_value(reader);
  ASSERT_TRUE(tree.has_value()) << tree.error().text();
  EXPECT_EQ(to_compact_json(*tree), GetParam().written);
}

// The integers end at 18446744073709551615, the largest unsigned 64-bit value; one more is read as
// a double and written as 1.8446744073709552e19. Since a number with a minus sign becomes a
// double, even `-0` comes back as `-0.0`. A repeated member keeps its last value even when the
// type changes, here from 1 to "x".
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonTreeRewrite,
    ::testing::Values(
        TreeCase{"largest_unsigned_stays_whole", "[18446744073709551615]", "[18446744073709551615]"},
        TreeCase{"above_the_signed_range_stays_whole", "[9223372036854775808]", "[9223372036854775808]"},
        TreeCase{"beyond_unsigned_reads_as_double", "[18446744073709551616]", "[1.8446744073709552e19]"},
        // Only whole numbers from zero up stay integers: a negative one is written back as a double.
        TreeCase{"negative_whole_reads_as_double", "[-5]", "[-5.0]"},
        TreeCase{"integral_double_keeps_its_fraction", "[3.0,1e2]", "[3.0,100.0]"},
        TreeCase{"negative_zero_keeps_its_sign", "[-0.0,-0]", "[-0.0,-0.0]"},
        TreeCase{"keys_sorted_at_every_level", R"({"b":{"z":1,"a":[{"d":0,"c":1}]},"a":null})",
                 R"({"a":null,"b":{"a":[{"c":1,"d":0}],"z":1}})"},
        // Byte order, not a signed char's: a key beginning with a byte above 0x7f comes after "z".
        TreeCase{"non_ascii_keys_after_ascii", "{\"\xC3\xA9\":1,\"z\":2,\"Z\":3}", "{\"Z\":3,\"z\":2,\"\xC3\xA9\":1}"},
        TreeCase{"repeated_member_keeps_the_last", R"({"a":1,"a":"x"})", R"({"a":"x"})"},
        TreeCase{"escapes_as_the_writer_does", R"(["\u0001\/\"","\u00e9"])", "[\"\\u0001/\\\"\",\"\xC3\xA9\"]"}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

TEST(JsonTree, BuiltTreesWriteEachKindInItsOwnForm) {
  // A built tree can hold signed integers, which a read one does not: the int64 -4 is written as
  // `-4`, while the text `-5` comes back as `-5.0`. NaN has no form in JSON and is written as
  // null.
  const nlohmann::json tree = nlohmann::json::array_t{
      nlohmann::json(std::int64_t{-4}),
      nlohmann::json(std::uint64_t{4}),
      nlohmann::json(std::numeric_limits<std::uint64_t>::max()),
      nlohmann::json(std::numeric_limits<std::int64_t>::min()),
      nlohmann::json(2.0), nlohmann::json(-0.0), nlohmann::json(std::numeric_limits<double>::quiet_NaN()),
      nlohmann::json(false), nlohmann::json::object(), nlohmann::json::array()};
  EXPECT_EQ(to_compact_json(tree), "[-4,4,18446744073709551615,-9223372036854775808,2.0,-0.0,null,false,{},[]]");
  // The object type is an ordered map, so b is listed first here and still written after a. An
  // empty object stays `{}` on one line even in the pretty layout.
  const nlohmann::json::object_t members{{"b", nlohmann::json::array_t{1u}}, {"a", nlohmann::json::object()}};
  EXPECT_EQ(to_pretty_json(members),
            "{\n  \"a\": {},\n  \"b\": [\n    1\n  ]\n}");
}

TEST(JsonTree, ReadNumbersHaveTheKindsTheSavedFormsRelyOn) {
  JsonReader reader("[7,-7,7.0,18446744073709551615]");
  auto tree = read_json_value(reader);
  ASSERT_TRUE(tree.has_value()) << tree.error().text();
  // An ordinary EXPECT_EQ would also pass if 7 were read as the double 7.0, so the matcher
  // compares kinds as well. The text `-7` is expected as a double, not as a signed integer.
  EXPECT_THAT(*tree, testing::IsExactJson(nlohmann::json::array_t{
                         std::uint64_t{7}, -7.0, 7.0, std::numeric_limits<std::uint64_t>::max()}));
  // The kinds differ where nlohmann's own comparison sees no difference.
  EXPECT_FALSE(testing::same_json_kinds_and_values(nlohmann::json(std::uint64_t{7}), nlohmann::json(7.0)));
  // Signed and unsigned integers count as different kinds too, even when their values are equal.
  EXPECT_FALSE(testing::same_json_kinds_and_values(nlohmann::json(std::uint64_t{7}), nlohmann::json(std::int64_t{7})));
  EXPECT_EQ(nlohmann::json(std::uint64_t{7}), nlohmann::json(7.0));
}

TEST(JsonTree, StringArrayKeepsOrderAndDuplicates) {
  const std::vector<std::string> texts{"b", "a", "b"};
  EXPECT_EQ(to_compact_json(json_string_array(texts)), R"(["b","a","b"])");
  EXPECT_EQ(to_compact_json(json_string_array({})), "[]");
}

}  // namespace
}  // namespace tessel::codec::json
