#include <gtest/gtest.h>

#include "graph/languages/cypher/statement/result_csv.hpp"

namespace tessel::graph::languages::cypher::statement {
namespace {

using datatypes::Value;

TEST(ResultCsv, QuotesOnlyFieldsThatNeedIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"a, b", "\"a, b\""}, {"\"", "\"\"\"\""}, {"\r", "\"\r\""}, {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"", ""},             {"x\ny", "\"x\ny\""},
  };
  for (const auto& [field, expected] : cases) {
    std::string out;
    csv_push_field(out, field);
    EXPECT_EQ(out, expected) << field;
  }
}

TEST(ResultCsv, HeaderThenOneLinePerRow) {
  CypherResult result;
  result.columns = {"name, full", "n"};
  result.rows = {{Value::string("say \"\"hi\"\""), Value::int64(3)},
                 {Value::null(), Value::string("")},
                 {Value::list({Value::string("a"), Value::string("b")}), Value::float64(1.0)}};
  EXPECT_EQ(result_to_csv(result),
            "\"name, full\",n\n"
            "\"say \"\"\"\"hi\"\"\"\"\",3\n"
            ",\n"
            "\"[\"\"a\"\", \"\"b\"\"]\",1\n");
  result.rows.clear();
  EXPECT_EQ(result_to_csv(result), "\"name, full\",n\n");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement
