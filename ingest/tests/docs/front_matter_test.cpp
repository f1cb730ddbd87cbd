/*
 * Checks parse_front_matter, which turns YAML text into sorted pairs of key and value, and
 * split_front_matter, which parts that text from the document body. The scalar cases each wrap one
 * value in a one-key mapping and compare the type and value it gets.
 */
#include "docs/front_matter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "datatypes/civil_date.hpp"

namespace vantrel::ingest::docs {
namespace {

using tessel::datatypes::Value;

struct ScalarCase {
  const char* name;
  const char* yaml;
  Value expected;
};
void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.name; }

class FrontMatterScalar : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(FrontMatterScalar, TypesScalarsByOurRules) {
  auto parsed = parse_front_matter(std::string("v: ") + GetParam().yaml + "\n");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // The mapping has the single key v, so front() is the value under test once the size is known to
  // be 1.
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ(parsed->front().second, GetParam().expected);
}

// 99999999999999999999 is above the int64 maximum of 9223372036854775807, so it becomes the double
// 1e20. 2024-02-30 has the form of a date but no such day exists, so it stays text. Quotes keep 42
// and true as strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontMatterScalar,
    ::testing::Values(
        ScalarCase{"empty", "", Value::null()}, ScalarCase{"tilde", "~", Value::null()},
        ScalarCase{"null_word", "null", Value::null()}, ScalarCase{"true_title_case", "True", Value::boolean(true)},
        ScalarCase{"false_upper", "FALSE", Value::boolean(false)},
        // YAML 1.1 readers take these for booleans; a document's "yes" stays a word.
        ScalarCase{"yes_is_text", "yes", Value::string("yes")}, ScalarCase{"integer", "-42", Value::int64(-42)},
        ScalarCase{"plus_integer", "+7", Value::int64(7)},
        ScalarCase{"too_big_integer", "99999999999999999999", Value::float64(1e20)},
        ScalarCase{"float", "1.5e3", Value::float64(1500.0)},
        ScalarCase{"version_text", "1.2.3", Value::string("1.2.3")},
        ScalarCase{"nan_is_text", "nan", Value::string("nan")},
        ScalarCase{"date", "2024-05-06", Value::date(*tessel::datatypes::parse_date_dashed("2024-05-06"))},
        ScalarCase{"impossible_date", "2024-02-30", Value::string("2024-02-30")},
        ScalarCase{"quoted_number", "\"42\"", Value::string("42")},
        ScalarCase{"single_quoted_bool", "'true'", Value::string("true")},
        ScalarCase{"list", "[1, a]", Value::list({Value::int64(1), Value::string("a")})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrontMatter, RepeatedKeysKeepTheLastAndComeOutSorted) {
  // b appears twice: 3 replaces 1, and a comes out first although it was written second.
  auto parsed = parse_front_matter("b: 1\na: 2\nb: 3\n");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[0].first, "a");
  EXPECT_EQ((*parsed)[1].first, "b");
  EXPECT_EQ((*parsed)[1].second, Value::int64(3));
}

TEST(FrontMatter, SplitNeedsAClosingLine) {
  // The YAML part keeps its \r\n, and the body starts after the closing line's own.
  EXPECT_EQ(split_front_matter("---\r\na: 1\r\n---\r\nbody").yaml, "a: 1\r\n");
  EXPECT_EQ(split_front_matter("---\r\na: 1\r\n---\r\nbody").body, "body");
  // Without a closing line there is no front matter, and a blank before the opening --- has the
  // same effect.
  EXPECT_FALSE(split_front_matter("---\na: 1\nno end\n").yaml.has_value());
  EXPECT_FALSE(split_front_matter(" ---\na: 1\n---\n").yaml.has_value());
}

}  // namespace
}  // namespace vantrel::ingest::docs
