/*
 * Pins the text forms of a Value: value_to_text for plain output, value_display for the
 * representation and value_debug for diagnostics. One table gives the first two side by side for
 * the same value, so a row shows where they part. The debug form and the messages of
 * format_date_and_time are checked in separate tests after it. All comparisons are exact, so
 * spacing, quoting and the number of digits are part of what is fixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "datatypes/value_test_support.hpp"
#include "datatypes/value_text.hpp"
#include "support/param_names.hpp"

namespace tessel::datatypes {
namespace {

using testing::at;
using testing::map_of;
using testing::ymd;

struct TextCase {
  const char* name;
  Value value;
  // Expected from value_to_text. On its own a string is bare and a timestamp has a space before
  // the clock; inside a list or map both are quoted and the timestamp uses T.
  const char* text;
  // Expected from value_display. It gives floats two decimals, prints NaN as NULL, quotes strings
  // and dates, and leaves out fractions of a second.
  const char* repr;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ValueTextForms : public ::testing::TestWithParam<TextCase> {};

TEST_P(ValueTextForms, PlainTextAndRepresentation) {
  EXPECT_EQ(value_to_text(GetParam().value), GetParam().text);
  EXPECT_EQ(value_display(GetParam().value), GetParam().repr);
}

using testing::kNaN;

// Plain floats are written without an exponent, so 1e-7 is 0.0000001, while the representation
// rounds it to 0.00. A fraction takes three digits when whole milliseconds suffice (250'000'000
// gives .250) and nine otherwise (1'500 gives .000001500). A leap second is stored as second 59
// with a fraction of 1'000'000'000 and prints as :60. Inside a list, plain text also gives floats
// two decimals, so 2.5 becomes 2.50, but it keeps the .500 of a timestamp that the representation
// drops.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueTextForms,
    ::testing::Values(
        TextCase{"null", Value::null(), "", "NULL"},
        TextCase{"float_integral", Value::float64(1.0), "1", "1.00"},
        TextCase{"float_nan", Value::float64(kNaN), "NaN", "NULL"},
        TextCase{"float_pi", Value::float64(3.14159), "3.14159", "3.14"},
        TextCase{"float_big", Value::float64(1e20), "100000000000000000000", "100000000000000000000.00"},
        TextCase{"float_small", Value::float64(1e-7), "0.0000001", "0.00"},
        TextCase{"float_neg_zero", Value::float64(-0.0), "-0", "-0.00"},
        TextCase{"string_quote", Value::string("a\"b"), "a\"b", "\"a\"b\""},
        TextCase{"date", Value::date(ymd(2024, 5, 1)), "2024-05-01", "\"2024-05-01\""},
        TextCase{"date_far", Value::date(ymd(12345, 1, 2)), "+12345-01-02", "\"+12345-01-02\""},
        TextCase{"duration3", Value::duration({1, 2, 3, 0}), "duration(M=1, D=2, S=3)",
                 "duration(months=1, days=2, seconds=3)"},
        TextCase{"duration4", Value::duration({1, 2, 3, 4}), "duration(M=1, D=2, S=3, N=4)",
                 "duration(months=1, days=2, seconds=3, nanos=4)"},
        TextCase{"ts_ms", Value::timestamp(at(2024, 5, 1, 10, 0, 0, 250'000'000)), "2024-05-01 10:00:00.250",
                 "\"2024-05-01T10:00:00\""},
        TextCase{"ts_ns", Value::timestamp(at(2024, 5, 1, 10, 0, 0, 1'500)), "2024-05-01 10:00:00.000001500",
                 "\"2024-05-01T10:00:00\""},
        TextCase{"ts_leap", Value::timestamp(at(2016, 12, 31, 23, 59, 59, 1'000'000'000)), "2016-12-31 23:59:60",
                 "\"2016-12-31T23:59:60\""},
        TextCase{"point", Value::point(59.91, 10.75), "point(59.91, 10.75)", "point(59.91, 10.75)"},
        TextCase{"node_ref", Value::node_ref(7), "node#7", "node#7"},
        TextCase{"node_no_labels", Value::node({3, {}, {}}), "(: {id: 3})", "(: {id: 3})"},
        TextCase{"node_labels", Value::node({7, {"Person", "Author"}, {}}), "(:Person:Author {id: 7})",
                 "(:Person:Author {id: 7})"},
        TextCase{"rel", Value::relationship({4, 1, 2, "KNOWS", {}, {}}), "[:KNOWS {id: 4, start: 1, end: 2}]",
                 "[:KNOWS {id: 4, start: 1, end: 2}]"},
        TextCase{"path", Value::path({{NodeValue{}, NodeValue{}}, {RelValue{}}}), "path(nodes=2, rels=1)",
                 "path(nodes=2, rels=1)"},
        TextCase{"list_mixed",
                 Value::list({Value::int64(1), Value::string("a"), Value::null(), Value::float64(2.5)}),
                 "[1, \"a\", NULL, 2.50]", "[1, \"a\", NULL, 2.50]"},
        TextCase{"list_nested", Value::list({Value::list({Value::string("x")})}), "[[\"x\"]]", "[[\"x\"]]"},
        TextCase{"list_keeps_fraction", Value::list({Value::timestamp(at(2024, 5, 1, 10, 0, 0, 500'000'000))}),
                 "[\"2024-05-01T10:00:00.500\"]", "[\"2024-05-01T10:00:00\"]"},
        TextCase{"map", Value::map(map_of({{"name", Value::string("x")},
                                           {"at", Value::timestamp(at(2024, 5, 1, 10, 0, 0, 500'000'000))}})),
                 "{at: \"2024-05-01T10:00:00.500\", name: \"x\"}", "{at: \"2024-05-01T10:00:00\", name: \"x\"}"},
        TextCase{"local_time", Value::local_time(12ULL * 3600 * kNanosPerSecond), "12:00", "\"12:00\""},
        TextCase{"time", Value::time({(12ULL * 3600 + 30 * 60) * kNanosPerSecond, 3600}), "12:30+01:00",
                 "\"12:30+01:00\""}),
    test_support::CaseName{});

// Unlike the other two forms, this one names the kind and escapes quotes and newlines inside
// strings. A whole float keeps its decimal point, so latitude 1 prints as 1.0 and cannot be
// mistaken for an integer.
TEST(ValueDebugForm, KindNameAndPayload) {
  EXPECT_EQ(value_debug(Value::null()), "Null");
  EXPECT_EQ(value_debug(Value::int64(-5)), "Int64(-5)");
  EXPECT_EQ(value_debug(Value::string("a\"\n")), "String(\"a\\\"\\n\")");
  EXPECT_EQ(value_debug(Value::point(1, 2.5)), "Point { lat: 1.0, lon: 2.5 }");
  EXPECT_EQ(value_debug(Value::map(map_of({{"a", Value::boolean(true)}}))), "Map(PropMap([(\"a\", Boolean(true))]))");
  EXPECT_EQ(value_debug(Value::duration({1, 2, 3, 4})), "Duration { months: 1, days: 2, seconds: 3, nanos: 4 }");
}

// The first argument names the function in the prefix and the kind at the end. An absent date or
// clock is left out together with its separating space. Hour 25 is printed as given, because the
// text reports input that was rejected, and the nanoseconds are padded to nine digits, so 3
// becomes 000000003.
TEST(FormatDateAndTime, MessageShapes) {
  EXPECT_EQ(format_date_and_time("datetime", ymd(2024, 3, 31), ClockTime{2, 30, 0, 0}),
            "datetime(): 2024-03-31 02:30:00.000000000 is not a valid datetime");
  EXPECT_EQ(format_date_and_time("time", std::nullopt, ClockTime{25, 1, 2, 3}),
            "time(): 25:01:02.000000003 is not a valid time");
  EXPECT_EQ(format_date_and_time("date", ymd(2024, 1, 1), std::nullopt), "date(): 2024-01-01 is not a valid date");
}

}  // namespace
}  // namespace tessel::datatypes
