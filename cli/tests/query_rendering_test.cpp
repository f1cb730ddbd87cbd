#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "dispatch/query_rendering.hpp"

namespace vantrel::cli {
namespace {

using tessel::datatypes::Value;

TEST(QueryRendering, JsonIsOneCompactObjectWithColumnsThenRows) {
  const std::vector<std::string> columns{"n", "c"};
  const std::vector<QueryRow> rows{{Value::int64(1), Value::string("a")}};
  EXPECT_EQ(render_query_json(columns, rows), "{\"columns\":[\"n\",\"c\"],\"rows\":[[1,\"a\"]]}\n");
  EXPECT_EQ(render_query_json(columns, {}), "{\"columns\":[\"n\",\"c\"],\"rows\":[]}\n");
}

struct HumanCase {
  const char* name;
  std::vector<std::string> columns;
  std::vector<QueryRow> rows;
  std::string text;
};

void PrintTo(const HumanCase& c, std::ostream* os) { *os << c.name; }

class HumanRendering : public ::testing::TestWithParam<HumanCase> {};

// Splits a rendered line at its tabs and undoes the four escapes, so a case can check that every line reads
// back to exactly the cells it was written from.
std::vector<std::string> read_back(std::string_view line) {
  std::vector<std::string> cells(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      cells.emplace_back();
    } else if (line[i] == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      cells.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      cells.back() += line[i];
    }
  }
  return cells;
}

TEST_P(HumanRendering, WritesOneUnambiguousLinePerRow) {
  const HumanCase& c = GetParam();
  const std::string text = render_query_human(c.columns, c.rows);
  EXPECT_EQ(text, c.text);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), c.rows.size() + 1);
  EXPECT_EQ(read_back(lines[0]), c.columns);
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    const std::vector<std::string> cells = read_back(lines[r + 1]);
    ASSERT_EQ(cells.size(), c.columns.size());
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (c.rows[r][k].is(tessel::datatypes::ValueKind::String)) {
        EXPECT_EQ(cells[k], c.rows[r][k].as_string());
      }
    }
  }
}

const HumanCase kHumanCases[] = {
    {"controls_in_strings", {"a", "b", "c"},
     {{Value::string("x\ty\nz\r"), Value::null(), Value::boolean(true)}, {Value::string(""), Value::int64(-3), Value::float64(1.5)}},
     "a\tb\tc\nx\\ty\\nz\\r\tnull\ttrue\n\t-3\t1.5\n"},
    // A written backslash and t is not a tab: the two values below must not print alike.
    {"backslash_is_escaped", {"v"}, {{Value::string("a\\tb")}, {Value::string("a\tb")}, {Value::string("\\")}},
     "v\na\\\\tb\na\\tb\n\\\\\n"},
    {"column_names_escaped", {"a\tb", "c\\d", "e\nf"}, {{Value::int64(1), Value::int64(2), Value::int64(3)}},
     "a\\tb\tc\\\\d\te\\nf\n1\t2\t3\n"},
    {"non_string_cells_are_json", {"l", "m"},
     {{Value::list({Value::string("a\tb"), Value::string("c\\")}), Value::null()}},
     "l\tm\n[\"a\\tb\",\"c\\\\\"]\tnull\n"},
    {"no_rows", {"only"}, {}, "only\n"},
    // JSON has no infinity or NaN: a cell holding one says what it holds, as toString() does, never "null".
    {"non_finite_floats", {"p", "n", "q", "z"},
     {{Value::float64(std::numeric_limits<double>::infinity()), Value::float64(-std::numeric_limits<double>::infinity()),
       Value::float64(std::numeric_limits<double>::quiet_NaN()), Value::null()}},
     "p\tn\tq\tz\ninf\t-inf\tNaN\tnull\n"},
};

INSTANTIATE_TEST_SUITE_P(Query, HumanRendering, ::testing::ValuesIn(kHumanCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::cli
