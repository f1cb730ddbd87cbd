#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "param/json_form.hpp"
#include "server/core/json_length.hpp"
#include "tools/value_rows.hpp"

namespace tessel::mcp::tools {
namespace {

using datatypes::Value;

Value small_map() {
  datatypes::PropMap map;
  map.insert("k", Value::string("v"));
  map.insert("n", Value::null());
  return Value::map(std::move(map));
}

struct RowTextCase {
  const char* name;
  std::vector<Value> row;
};

void PrintTo(const RowTextCase& c, std::ostream* os) { *os << c.name; }

class ValueRowsTest : public ::testing::TestWithParam<RowTextCase> {};

// A row reads back as the cells written in their tagged form would, and its length is the length of the text
// the answer writer gives that form: the budget measures rows by it and writes them only when shown.
TEST_P(ValueRowsTest, ReadsBackAsItsTaggedFormAndMeasuresItsText) {
  const auto& row = GetParam().row;
  nlohmann::json expected = nlohmann::json::array();
  for (const auto& cell : row) expected.push_back(param::value_to_tagged_json(cell));
  const std::string text = expected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const ValueRows values({row, row});
  // The form a retained result keeps answers as the values do.
  const auto texts = values.retained_form();
  ASSERT_NE(texts, nullptr);
  for (const ferrule::core::DeferredRows* rows : {static_cast<const ferrule::core::DeferredRows*>(&values), texts.get()}) {
    ASSERT_EQ(rows->size(), 2u);
    for (std::uint64_t k = 0; k < 2; ++k) {
      EXPECT_EQ(rows->row(k).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), text);
      EXPECT_EQ(rows->row_length(k), text.size());
      EXPECT_EQ(rows->row_length(k), ferrule::core::json_serialized_len(expected));
    }
    EXPECT_EQ(rows->all().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "[" + text + "," + text + "]");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ValueRowsTest,
    ::testing::Values(
        RowTextCase{"empty_row", {}},
        RowTextCase{"plain_text_and_integers",
                    {Value::string("engine/src/a.cpp::f"), Value::int64(-42),
                     Value::int64(std::numeric_limits<std::int64_t>::min())}},
        RowTextCase{"escapes", {Value::string("quote \" back \\ tab \t nl \n bell \x07 del \x7f")}},
        RowTextCase{"unicode", {Value::string("é ✓ 𝄞")}},
        // Plain runs longer than a block of sixteen bytes, one holding the delete character (its own text).
        RowTextCase{"long_plain_runs", {Value::string(std::string(37, 'a') + "\x7f" + std::string(20, 'b')),
                                        Value::string(std::string(40, 'c') + "\"" + std::string(9, 'd'))}},
        RowTextCase{"invalid_utf8_is_replaced", {Value::string(std::string("a\xff\xfe" "b\xc3"))}},
        RowTextCase{"floats_null_boolean",
                    {Value::float64(1.0), Value::float64(0.1), Value::float64(std::numeric_limits<double>::infinity()),
                     Value::null(), Value::boolean(false)}},
        RowTextCase{"nested", {Value::list({Value::int64(1), Value::string("x"), Value::list({})}),
                               small_map()}}),
    [](const ::testing::TestParamInfo<RowTextCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp::tools
