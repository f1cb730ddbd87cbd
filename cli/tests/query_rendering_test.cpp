#include <gtest/gtest.h>

#include <algorithm>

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

TEST(QueryRendering, HumanEscapesControlsInStringsOnly) {
  const std::vector<std::string> columns{"a", "b", "c"};
  const std::vector<QueryRow> rows{
      {Value::string("x\ty\nz\r\\"), Value::null(), Value::boolean(true)},
      {Value::string(""), Value::int64(-3), Value::float64(1.5)},
  };
  const std::string text = render_query_human(columns, rows);
  EXPECT_EQ(text, "a\tb\tc\nx\\ty\\nz\\r\\\tnull\ttrue\n\t-3\t1.5\n");
  // Every line keeps one tab fewer than it has columns.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    EXPECT_EQ(std::count(text.begin() + static_cast<long>(start), text.begin() + static_cast<long>(end), '\t'), 2);
    start = end + 1;
  }
}

}  // namespace
}  // namespace vantrel::cli
