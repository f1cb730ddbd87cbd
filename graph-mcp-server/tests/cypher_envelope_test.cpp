/*
 * Checks the structured JSON that accompanies a Cypher answer. Helpers make a result by hand and
 * pass it to the envelope builder with a statement that is inspected for literal limits but never
 * executed, so row count and LIMIT can be varied independently. The tests then compare the
 * envelope's completeness figures, its fixed members and the navigation part, which is also called
 * directly to reach its caps and pointer escaping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cypher_envelope.hpp"

namespace tessel::mcp::tools {
namespace {

using datatypes::Value;

// One column holding 0 to count - 1; a count of 0 still has the column but no rows.
graph::engine::QueryResult rows_of(std::size_t count) {
  graph::engine::QueryResult result;
  result.columns = {"n"};
  for (std::size_t i = 0; i < count; ++i) result.rows.push_back({Value::int64(static_cast<std::int64_t>(i))});
  return result;
}

nlohmann::json envelope_of(const graph::engine::QueryResult& result, const std::string& statement,
                           const std::string& text = "body") {
  // The statement supplies just the literal limits. If it cannot be inspected, the envelope is
  // built with an empty list of limits, so a mistyped statement shows up as a wrong limit status
  // and not as a crash.
  const auto inspection = graph::engine::inspect_query(statement);
  return build_cypher_envelope(result, inspection ? inspection->literal_limits : std::vector<std::int64_t>{}, text,
                               "\n\nfooter", ExecutionFacts{})
      .whole_object();
}

struct CoverageCase {
  const char* name;
  std::size_t rows;
  const char* statement;
  const char* limit_status;
  // False when the text shows fewer rows than were executed.
  bool text_complete;
  std::uint64_t text_rows;
};
void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class CoverageTest : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(CoverageTest, StatesLimitsAndCompleteness) {
  const auto& c = GetParam();
  const auto object = envelope_of(rows_of(c.rows), c.statement);
  EXPECT_EQ(object["coverage"]["executed_rows"], c.rows);
  EXPECT_EQ(object["coverage"]["literal_limit_status"], c.limit_status);
  EXPECT_EQ(object["representation"]["text_complete"], c.text_complete);
  EXPECT_EQ(object["representation"]["text_rows"], c.text_rows);
  // The first target continues where the text stopped. With 16 rows the text shows 15, so offset
  // 15 is the zero-based position of the first row not shown.
  EXPECT_EQ(object["navigation"]["targets"][0]["offset"], c.text_rows);
}

// Fifteen and sixteen rows lie on either side of the text's row cap: the first is complete, the
// second still shows 15 and is incomplete. The limit cases change the row count against the same
// LIMIT 5, so 5 rows match and 3 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoverageTest,
    ::testing::Values(
        CoverageCase{"empty", 0, "MATCH (n) RETURN n", "no_literal_limit", true, 0},
        CoverageCase{"fifteen_rows", 15, "MATCH (n) RETURN n", "no_literal_limit", true, 15},
        CoverageCase{"sixteen_rows", 16, "MATCH (n) RETURN n", "no_literal_limit", false, 15},
        CoverageCase{"limit_met", 5, "MATCH (n) RETURN n LIMIT 5", "executed_rows_match_a_literal_limit", true, 5},
        CoverageCase{"limit_not_met", 3, "MATCH (n) RETURN n LIMIT 5", "executed_rows_do_not_match_a_literal_limit",
                     true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Envelope, MembersAreSortedAndFixed) {
  const auto object = envelope_of(rows_of(1), "MATCH (n) RETURN n LIMIT 5");
  std::vector<std::string> keys;
  // nlohmann::json keeps object keys sorted by default, so this list pins the exact set of
  // members, and an added or renamed one fails the test.
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"columns", "coverage", "diagnostics", "identity", "kind", "navigation",
                                            "operation", "representation", "rows", "schema_version"}));
  EXPECT_EQ(object["kind"], "cypher_result");
  EXPECT_EQ(object["schema_version"], 1);
  // The limit is reported from the statement even though the result has a single row.
  EXPECT_EQ(object["coverage"]["query_literal_limits"], nlohmann::json::array({5}));
  // In the raw string, \n is a JSON escape that the parser turns into a line feed, so it equals
  // the footer passed by the helper.
  EXPECT_EQ(object["identity"], nlohmann::json::parse(R"({"footer":"\n\nfooter","rebuild_warning":null,"steering":[]})"));
  EXPECT_EQ(object["operation"], nlohmann::json::parse(R"({"mutation":false,"output_format":"rows"})"));
}

// Rows are arrays matched to columns by position. Objects keyed by column name would keep just one
// of the two values named a.
TEST(Envelope, DuplicateColumnsStayPositional) {
  graph::engine::QueryResult result;
  result.columns = {"a", "a"};
  result.rows = {{Value::int64(1), Value::int64(2)}};
  const auto object = envelope_of(result, "RETURN 1 AS a, 2 AS a");
  EXPECT_EQ(object["columns"], nlohmann::json::array({"a", "a"}));
  EXPECT_EQ(object["rows"], nlohmann::json::parse("[[1,2]]"));
}

TEST(Envelope, InlineCsvAndExportedCsvReportTheirRows) {
  auto result = rows_of(250);
  // Set by hand because rows_of builds a result without choosing a format.
  result.output_format = graph::engine::QueryOutputFormat::Csv;
  const auto inline_object = envelope_of(result, "MATCH (n) RETURN n FORMAT CSV", "n\n...\nFORMAT CSV truncated: ...");
  EXPECT_EQ(inline_object["representation"],
            nlohmann::json::parse(R"({"text_complete":false,"text_kind":"csv","text_row_limit":200,"text_rows":200})"));
  EXPECT_EQ(inline_object["operation"]["output_format"], "csv");
  // The same result and statement as before; the body text alone differs. Text that announces a
  // written file carries no rows itself, so text_rows falls from 200 to 0.
  const auto exported = envelope_of(result, "MATCH (n) RETURN n FORMAT CSV", "FORMAT CSV: 250 row(s) written to x");
  EXPECT_EQ(exported["representation"]["text_rows"], 0);
}

TEST(Navigation, ListsAtMost24ColumnsCutTo128Characters) {
  std::vector<std::string> columns;
  for (int i = 0; i < 30; ++i) columns.push_back("c" + std::to_string(i));
  // The first column is made overlong, so one call tests both caps: 300 characters are cut to 128,
  // and 30 columns are cut to 24 with 6 counted as omitted.
  columns[0] = std::string(300, 'x');
  const auto directory = build_navigation_directory(columns, nlohmann::json::array(), 0, 0);
  EXPECT_EQ(directory["available"]["columns"].size(), 24u);
  EXPECT_EQ(directory["available"]["columns"][0], std::string(128, 'x'));
  EXPECT_EQ(directory["omissions"]["column_names"], 6);
  EXPECT_EQ(directory["observed_value_targets"], nlohmann::json::array());
}

TEST(Navigation, ObservedTargetsStopAtSixteen) {
  nlohmann::json long_list = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) long_list.push_back(i);
  // The 20-element list comes first, so it uses up all sixteen targets. The 7 beside it and the
  // whole second row are never reached, which also fixes the order: depth first, from the first
  // row on.
  const nlohmann::json rows = nlohmann::json::array({nlohmann::json::array({long_list, 7}), nlohmann::json::array({1, 2})});
  const auto directory = build_navigation_directory({"xs", "y"}, rows, 2, 2);
  const auto& targets = directory["observed_value_targets"];
  ASSERT_EQ(targets.size(), 16u);
  EXPECT_EQ(targets[0]["json_pointer"], "/rows/0/0/0");
  EXPECT_EQ(targets[15]["json_pointer"], "/rows/0/0/15");
}

TEST(Navigation, ObjectKeysAreEscapedAndEmptyContainersSkipped) {
  nlohmann::json targets = nlohmann::json::array();
  // Pointers extend the given prefix and are appended to the array passed in. JSON Pointer writes
  // ~ as ~0 and / as ~1, so the key a/b~c becomes a~1b~0c. The empty list holds no value to point
  // at and adds nothing.
  collect_value_targets(nlohmann::json::parse(R"({"a/b~c": 1, "empty": [], "nested": {"k": [true]}})"), "/rows/0/0", 0,
                        targets);
  std::vector<std::string> pointers;
  for (const auto& target : targets) pointers.push_back(target["json_pointer"]);
  EXPECT_EQ(pointers, (std::vector<std::string>{"/rows/0/0/a~1b~0c", "/rows/0/0/nested/k/0"}));
}

}  // namespace
}  // namespace tessel::mcp::tools
