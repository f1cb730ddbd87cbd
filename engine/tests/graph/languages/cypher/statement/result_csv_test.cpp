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

// Long fields are scanned a block at a time: a special character must be found wherever it sits, in the
// first or second word of a block, in the last full block or in the tail after it.
TEST(ResultCsv, FindsSpecialCharactersAtEveryPositionOfLongFields) {
  for (const char special : {',', '"', '\n', '\r'}) {
    for (const std::size_t length : {16u, 17u, 31u, 32u, 33u, 47u}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string field(length, 'x');
        field[at] = special;
        std::string expected = "\"";
        for (const char c : field) expected += c == '"' ? std::string("\"\"") : std::string(1, c);
        expected += '"';
        std::string out;
        csv_push_field(out, field);
        EXPECT_EQ(out, expected) << "special " << int(special) << " at " << at << " of " << length;
      }
    }
  }
}

// Bytes that differ from a special character by one bit, or sit next to it, must not trip the block test.
TEST(ResultCsv, CopiesLongPlainFieldsUnchanged) {
  const std::string near_misses = std::string("+-.#!\x0b\x0c\x0e\xac\xa2\xaa\x8a\x8d") + "\xe2\x9c\x93 plain text";
  for (const std::size_t length : {16u, 40u, 1000u}) {
    std::string field;
    while (field.size() < length) field += near_misses;
    std::string out = "prefix";
    csv_push_field(out, field);
    EXPECT_EQ(out, "prefix" + field);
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
