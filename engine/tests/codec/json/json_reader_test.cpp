/*
 * Checks how JSON text becomes typed values and at which line and column a bad text is refused. A
 * table of documents goes through read_probe, which chains a JsonReader, read_record and a closing
 * finish, and each row expects either an equal Probe or an exact error text. The remaining tests
 * drive a reader directly to pin number ranges, the nesting limit and the reading of enum names. A
 * reader moves forward through its text, so a test that needs the same text twice builds a new
 * reader.
 */
#include "codec/json/json_reader.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "codec/json/json_tree.hpp"
#include "codec/json/record_reader.hpp"

namespace tessel::codec::json {
namespace {

// A small record standing for every metadata record: one field of each presence class.
struct Probe {
  std::string name;
  // A count of 7 in an expected Probe can only come from this initializer, because no accepted
  // text in the table gives count as 7.
  std::uint32_t count = 7;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  friend bool operator==(const Probe&, const Probe&) = default;
};

// An entry's position is both the index handed to the callback in read_probe and the place of the
// value in the array form. Reordering the list means reordering the switch and the array texts
// with it.
constexpr std::array<FieldSpec, 4> kProbeFields{{{"name", Presence::Required},
                                                  {"count", Presence::Defaulted},
                                                  {"note", Presence::Optional},
                                                  {"tags", Presence::Defaulted}}};

JsonResult<Probe> read_probe(std::string_view text) {
  JsonReader reader(text);
  Probe probe;
  // The callback gets a field index while the reader stands at that field's value, and it has to
  // consume that value. Members that are not declared are skipped without a call, so the default
  // branch can stand for index 3 alone.
  auto done = read_record(reader, "struct Probe", kProbeFields, [&](std::size_t field) -> JsonResult<void> {
    switch (field) {
      case 0: return map_ok(reader.read_string(), [&](std::string s) { probe.name = std::move(s); });
      case 1: return map_ok(reader.read_u32(), [&](std::uint32_t v) { probe.count = v; });
      case 2: {
        // The result has three outcomes: an error, true when a null was taken, and false when
        // another value is waiting. With `"note":null` the field stays nullopt and the read goes
        // on; without this step read_string would refuse the null, as it does for name.
        auto null = reader.take_null();
        if (!null) return std::unexpected(null.error());
        if (*null) return {};
        return map_ok(reader.read_string(), [&](std::string s) { probe.note = std::move(s); });
      }
      default:
        // Defaulted lets the member be absent, not null: `"tags":null` is refused here because
        // read_sequence wants a sequence.
        return read_sequence(reader, [&]() -> JsonResult<void> {
          return map_ok(reader.read_string(), [&](std::string s) { probe.tags.push_back(std::move(s)); });
        });
    }
  });
  if (!done) return std::unexpected(done.error());
  // The record ends at its own closing brace, so text after it is noticed only here: in
  // `{"name":"a"} x` the x is refused at column 14.
  if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  return probe;
}

struct ReadCase {
  std::string name;
  std::string text;
  std::string expected_error;  // empty: the read succeeds
  // Rows that expect an error leave this out, and the test body does not look at it for them.
  Probe expected{};
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// ReadCase. Failures then show the row's name instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class RecordReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordReadTest, ReadsOrRefusesWithPosition) {
  const ReadCase& c = GetParam();
  auto probe = read_probe(c.text);
  if (c.expected_error.empty()) {
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a value.
    ASSERT_TRUE(probe.has_value()) << probe.error().text();
    EXPECT_EQ(*probe, c.expected);
  } else {
    // An ASSERT leaves the test at once, which keeps the next line from asking a successful result
    // for its error.
    ASSERT_FALSE(probe.has_value());
    EXPECT_EQ(probe.error().text(), c.expected_error);
  }
}

// Columns count from 1: 4294967296 fills columns 21 to 30 and is refused at 30, while a missing
// field is reported at the closing brace. A declared member may not repeat even with an equal
// value, but the unknown x may. In the array form `["a",3]` is too short because note is Optional,
// whereas `["a",3,"n"]` may drop the Defaulted tags. A bad UTF-8 byte fails in a string that is
// read and passes in one that is skipped.
INSTANTIATE_TEST_SUITE_P(
    Rules, RecordReadTest,
    ::testing::Values(
        ReadCase{"object_all_fields", R"({"name":"a","count":3,"note":"n","tags":["x"]})", "", {"a", 3, "n", {"x"}}},
        ReadCase{"object_only_required", R"({"name":"a"})", "", {"a", 7, std::nullopt, {}}},
        ReadCase{"optional_null_is_none", R"({"name":"a","note":null})", "", {"a", 7, std::nullopt, {}}},
        ReadCase{"unknown_member_skipped_twice", R"({"x":[1,{"y":null}],"name":"a","x":2})", "", {"a", 7, {}, {}}},
        ReadCase{"duplicate_declared_member", R"({"name":"a","name":"a"})",
                 "duplicate field `name` at line 1 column 19"},
        ReadCase{"duplicate_defaulted_member", "{\"name\":\"a\",\n\"count\":1,\"count\":1}",
                 "duplicate field `count` at line 2 column 18"},
        ReadCase{"missing_required", R"({"count":1})", "missing field `name` at line 1 column 11"},
        ReadCase{"required_text_null", R"({"name":null})",
                 "invalid type: null, expected a string at line 1 column 12"},
        ReadCase{"defaulted_list_null", R"({"name":"a","tags":null})",
                 "invalid type: null, expected a sequence at line 1 column 23"},
        ReadCase{"array_form", R"(["a",3,null,["t"]])", "", {"a", 3, std::nullopt, {"t"}}},
        ReadCase{"array_form_without_trailing_defaulted", R"(["a",3,"n"])", "", {"a", 3, "n", {}}},
        ReadCase{"array_form_short_of_optional", R"(["a",3])",
                 "invalid length 2, expected struct Probe with 4 elements at line 1 column 7"},
        ReadCase{"array_form_one_too_many", R"(["a",3,null,[],5])", "trailing characters at line 1 column 16"},
        ReadCase{"not_a_record", R"("a")", "invalid type: string \"a\", expected struct Probe at line 1 column 3"},
        ReadCase{"u32_max", R"({"name":"a","count":4294967295})", "", {"a", 4294967295U, {}, {}}},
        ReadCase{"u32_too_large", R"({"name":"a","count":4294967296})",
                 "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
        ReadCase{"u32_negative", R"({"name":"a","count":-1})",
                 "invalid value: integer `-1`, expected u32 at line 1 column 22"},
        ReadCase{"u32_with_fraction", R"({"name":"a","count":1.0})",
                 "invalid type: floating point `1.0`, expected u32 at line 1 column 23"},
        ReadCase{"u32_beyond_64_bits", R"({"name":"a","count":18446744073709551616})",
                 "invalid type: floating point `18446744073709551616.0`, expected u32 at line 1 column 40"},
        ReadCase{"u32_quoted", R"({"name":"a","count":"7"})",
                 "invalid type: string \"7\", expected u32 at line 1 column 23"},
        ReadCase{"trailing_characters", R"({"name":"a"} x)", "trailing characters at line 1 column 14"},
        ReadCase{"empty_document", "", "EOF while parsing a value at line 1 column 0"},
        ReadCase{"malformed_skipped_member", R"({"x":[1,],"name":"a"})", "trailing comma at line 1 column 9"},
        ReadCase{"surrogate_pair_escape", R"({"name":"\ud83d\ude00\t\/"})", "", {"\xF0\x9F\x98\x80\t/", 7, {}, {}}},
        ReadCase{"invalid_utf8_in_read_string", "{\"name\":\"\xFF\"}", "invalid unicode code point at line 1 column 10"},
        ReadCase{"invalid_utf8_in_skipped_member", "{\"x\":\"\xFF\",\"name\":\"a\"}", "", {"a", 7, {}, {}}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(JsonReaderTest, U8AcceptsItsRangeOnly) {
  JsonReader ok("255");
  // The whole result is compared with the value, so a refused read would count as unequal and fail
  // here too.
  ASSERT_EQ(ok.read_u8(), std::uint8_t{255});
  JsonReader over("256");
  ASSERT_FALSE(over.read_u8().has_value());
  // The reader above has already been used, so a new one produces the error again. The message
  // field lacks the position that text() appends.
  EXPECT_EQ(JsonReader("256").read_u8().error().message, "invalid value: integer `256`, expected u8");
}

TEST(JsonReaderTest, F64ReadsIntegersAndRefusesOutOfRange) {
  JsonReader three("3");
  EXPECT_EQ(three.read_f64(), 3.0);
  // The largest double is about 1.8e308, so 1e400 has no finite value; it is refused instead of
  // turning into infinity.
  JsonReader huge("1e400");
  auto refused = huge.read_f64();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "number out of range");
  JsonReader null("null");
  EXPECT_EQ(null.read_f64().error().message, "invalid type: null, expected f64");
}

// For 2 levels this gives `[[]]`, so the argument is exactly the nesting depth.
std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonReaderTest, SkippedMembersHaveNoDepthLimitButFreeValuesDo) {
  const std::string deep = nested_arrays(1000);
  const std::string member = "{\"x\":" + deep + "}";  // the reader borrows its text
  JsonReader skipping(member);
  ASSERT_TRUE(skipping.begin_object("a map").has_value());
  // The order matters: next_key takes the reader past the name x, and only then is the nested
  // array the value that skip_value passes over.
  ASSERT_TRUE(skipping.next_key().has_value());
  EXPECT_TRUE(skipping.skip_value().has_value());

  JsonReader reading(deep);
  auto value = read_json_value(reading);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().message, "recursion limit exceeded");
}

TEST(JsonReaderTest, OneHundredTwentySevenLevelsReadAndOneMoreFails) {
  // The record itself opens the first level; its member then nests the rest.
  const auto read_nested = [](std::size_t inner) {
    const std::string text = "{\"v\":" + nested_arrays(inner) + "}";
    JsonReader reader(text);
    return read_json_value(reader);
  };
  // The object plus 126 arrays makes 127 levels, the deepest accepted; 127 arrays make 128 and are
  // refused.
  EXPECT_TRUE(read_nested(126).has_value());
  auto refused = read_nested(127);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "recursion limit exceeded");
}

// The result is an index into kNames, so the order of the names is part of what callers get. A
// variant may be written as a plain string or as an object with the name as its key and null as
// its value. Matching is case-sensitive: `unique` is refused although `Unique` is listed.
TEST(JsonReaderTest, UnitVariantsAcceptNamesExactlyAndListTheOthers) {
  constexpr std::array<std::string_view, 3> kNames{"Unique", "NotNull", "NodeKey"};
  JsonReader plain("\"NotNull\"");
  EXPECT_EQ(read_unit_variant(plain, "enum Kind", kNames), std::size_t{1});
  JsonReader tagged("{\"NodeKey\":null}");
  EXPECT_EQ(read_unit_variant(tagged, "enum Kind", kNames), std::size_t{2});
  JsonReader lower("\"unique\"");
  auto refused = read_unit_variant(lower, "enum Kind", kNames);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "unknown variant `unique`, expected one of `Unique`, `NotNull`, `NodeKey` at line 1 column 8");
}

}  // namespace
}  // namespace tessel::codec::json
