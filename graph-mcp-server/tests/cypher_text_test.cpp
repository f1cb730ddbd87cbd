/*
 * Pins the exact text that query results become: the row table with its cut at 15 rows, the
 * writing of single cells, the counting of CSV records and the cut of inline CSV at 200 records.
 * Table tests build their results with numbered_rows, whose values equal their row indexes, so the
 * last row shown can be worked out from the count alone. The expected strings are compared
 * character by character, so a change of wording or spacing in the renderer has to be made here as
 * well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cypher_text.hpp"

namespace tessel::mcp::tools {
namespace {

using datatypes::Value;

// Row i holds the integer i in the single column n, so a table of 3 rows reads 0, 1, 2.
graph::engine::QueryResult numbered_rows(std::size_t count) {
  graph::engine::QueryResult result;
  result.columns = {"n"};
  for (std::size_t i = 0; i < count; ++i) result.rows.push_back({Value::int64(static_cast<std::int64_t>(i))});
  return result;
}

struct TableCase {
  std::size_t rows;
  std::string first_line;
  // The smaller of rows and 15; it must be at least 1, because the test subtracts 1 from it
  // without a sign.
  std::size_t shown;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << "rows=" << c.rows << " shown=" << c.shown; }

class RowTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(RowTableTest, HeadsAndCutsTheTable) {
  const auto& c = GetParam();
  const std::string text = render_cypher_text(numbered_rows(c.rows));
  ASSERT_EQ(text.substr(0, text.find('\n')), c.first_line);
  // The first line, the header line, then one line per shown row.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), c.shown + 2);
  // With 16 rows and 15 shown, the last value is 14, so the text must end in "14" and a line
  // break; showing the last 15 rows instead would end in 15.
  EXPECT_TRUE(text.ends_with(std::to_string(c.shown - 1) + "\n"));
}

// 15 and 16 stand on either side of the cut: 15 rows are shown whole with a plain heading, and 16
// is the first count to be cut.
INSTANTIATE_TEST_SUITE_P(Sizes, RowTableTest,
                         ::testing::Values(TableCase{1, "1 row(s):", 1}, TableCase{15, "15 row(s):", 15},
                                           TableCase{16, "16 row(s) (showing first 15):", 15},
                                           TableCase{400, "400 row(s) (showing first 15):", 15}));

TEST(RowTable, NoRowsReadsNoResults) { EXPECT_EQ(render_cypher_text(numbered_rows(0)), "No results."); }

TEST(RowTable, WarningsFollowTheBody) {
  auto result = numbered_rows(1);
  result.warnings = {"first", "second"};
  EXPECT_EQ(render_cypher_text(result), "1 row(s):\nn\n0\n\nwarnings:\n  - first\n  - second\n");
}

struct CellCase {
  const char* name;
  Value value;
  std::string text;
};
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

class CellTextTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellTextTest, WritesTheCell) {
  std::string out;
  append_cell_text(out, GetParam().value);
  EXPECT_EQ(out, GetParam().text);
}

// A float with a whole value loses its decimal point, so 3.0 reads like the integer 3. A string
// that is itself the cell is written raw, tab and line break included, while a string inside a
// list is quoted as JSON.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CellTextTest,
    ::testing::Values(CellCase{"integral_float", Value::float64(3.0), "3"},
                      CellCase{"fraction", Value::float64(0.1), "0.1"},
                      CellCase{"large_float_without_exponent", Value::float64(1e21), "1000000000000000000000"},
                      CellCase{"negative_infinity", Value::float64(-INFINITY), "-inf"},
                      CellCase{"nan", Value::float64(NAN), "NaN"},
                      CellCase{"int", Value::int64(-42), "-42"},
                      CellCase{"string_unescaped", Value::string("a\tb\nc"), "a\tb\nc"},
                      CellCase{"boolean", Value::boolean(false), "false"},
                      CellCase{"null", Value::null(), "null"},
                      CellCase{"node_ref", Value::node_ref(7), "node[7]"},
                      CellCase{"list_as_json", Value::list({Value::int64(1), Value::string("x")}), "[1,\"x\"]"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CsvCountCase {
  const char* name;
  std::string csv;
  std::size_t data_rows;
};
void PrintTo(const CsvCountCase& c, std::ostream* os) { *os << c.name; }

class CsvCountTest : public ::testing::TestWithParam<CsvCountCase> {};

TEST_P(CsvCountTest, CountsRecordsOutsideQuotes) {
  EXPECT_EQ(csv_data_rows(GetParam().csv), GetParam().data_rows);
}

// The header record is not counted. In the quoted case the line break between x and y belongs to
// the field, so the records are a, the quoted one and 2, which leaves 2 data rows. CRLF, LF and a
// lone CR each end one record.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CsvCountTest,
    ::testing::Values(CsvCountCase{"empty", "", 0}, CsvCountCase{"header_only", "a,b\n", 0},
                      CsvCountCase{"last_line_unterminated", "a\n1\n2", 2},
                      CsvCountCase{"quoted_line_break_and_doubled_quote", "a\n\"x\ny \"\"q\"\"\"\n2\n", 2},
                      CsvCountCase{"crlf_counts_once", "a\r\n1\r\n2\r\n", 2},
                      CsvCountCase{"lone_carriage_returns", "a\r1\r2", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// 200 data rows is the last size returned whole, with no notice added.
TEST(InlineCsv, UpToTheLimitIsUnchanged) {
  std::string csv = "n\n";
  for (int i = 0; i < 200; ++i) csv += std::to_string(i) + "\n";
  EXPECT_EQ(inline_csv_text(csv), csv);
}

TEST(InlineCsv, BeyondTheLimitKeepsTheHeaderAnd200RowsAndNamesTheTotal) {
  std::string csv = "n\n";
  // 250 records take 500 lines, so a cut made by lines would keep only 100 records and fail the
  // comparison with kept.
  for (int i = 0; i < 250; ++i) csv += "\"r" + std::to_string(i) + "\nx\"\n";  // each record spans two lines
  const std::string text = inline_csv_text(csv);
  std::string kept = "n\n";
  for (int i = 0; i < 200; ++i) kept += "\"r" + std::to_string(i) + "\nx\"\n";
  ASSERT_TRUE(text.starts_with(kept));
  // The byte count is that of the whole CSV, not of the part kept.
  EXPECT_EQ(text.substr(kept.size()),
            "\nFORMAT CSV truncated: showing the first 200 of 250 row(s) (" + std::to_string(csv.size()) +
                " bytes in full). Narrow the query (WHERE / LIMIT / SKIP / aggregate) to fit, or ask the operator to "
                "enable extensions.csv_http_server in the server manifest, which returns the complete CSV as a fetch "
                "URL instead of inline text.\n");
}

}  // namespace
}  // namespace tessel::mcp::tools
