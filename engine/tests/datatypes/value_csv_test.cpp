/*
 * Turns one value of each listed form into a CSV field with value_to_csv_field and compares the
 * complete cell text. The table at the end feeds the single parameterised test, and each row
 * carries a name that identifies it when it fails. The expected text is the bare field: the list
 * and map rows contain commas and quotes, yet gain no outer quoting or doubled quotes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "datatypes/value_csv.hpp"
#include "datatypes/value_test_support.hpp"
#include "support/param_names.hpp"

namespace tessel::datatypes {
namespace {

using testing::at;
using testing::ymd;

struct CsvCase {
  const char* name;
  Value value;
  const char* cell;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CsvCase; otherwise a failure prints the struct's raw bytes.
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

class CsvCell : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvCell, Text) { EXPECT_EQ(value_to_csv_field(GetParam().value), GetParam().cell); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, CsvCell,
    ::testing::Values(
        CsvCase{"null", Value::null(), ""},
        CsvCase{"list_with_null", Value::list({Value::int64(1), Value::null(), Value::string("x")}), "[1, NULL, \"x\"]"},
        CsvCase{"float_two", Value::float64(2.0), "2"},
        CsvCase{"float_1e21", Value::float64(1e21), "1000000000000000000000"},
        CsvCase{"neg_zero", Value::float64(-0.0), "-0"},
        CsvCase{"nan", Value::float64(std::nan("")), "NaN"},
        CsvCase{"list_float_date", Value::list({Value::float64(0.5), Value::date(ymd(2024, 1, 5))}),
                "[0.5, \"2024-01-05\"]"},
        CsvCase{"point", Value::point(59.91, 10.75), "POINT(10.75 59.91)"},
        CsvCase{"duration", Value::duration({1, 2, 3, 0}), "duration(M=1, D=2, S=3)"},
        CsvCase{"duration_nanos", Value::duration({1, 2, 3, 4}), "duration(M=1, D=2, S=3, N=4)"},
        CsvCase{"node", Value::node({7, {"Person", "Author"}, {}}), "(:Person:Author {id: 7})"},
        CsvCase{"rel", Value::relationship({1, 2, 3, "R", {}, {}}), "[:R {id: 1, start: 2, end: 3}]"},
        CsvCase{"node_ref", Value::node_ref(4), "4"},
        CsvCase{"map_elements", Value::map(PropMap::from_entries({{"b", Value::node_ref(2)}, {"a", Value::string("q\"")}})),
                "{a: \"q\"\", b: node#2}"},
        CsvCase{"timestamp", Value::timestamp(at(2024, 1, 5, 10, 0, 0, 120'000'000)), "2024-01-05T10:00:00.120"},
        CsvCase{"zoned", Value::zoned({at(2024, 1, 5, 9), ZoneId{464}, 3600}), "2024-01-05T10:00+01:00[Europe/Oslo]"}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::datatypes
