/*
 * Checks how column cells are read from parsed records and how a typed entity frame becomes a
 * DataFrame. The first tests take the readers of loose JSON properties one kind at a time, and the
 * next compare list and JSON cells with exact text. The frame tests fill an EntityFrame column by
 * column and move it into build_frame, which either gives the finished table or throws an
 * InternalFault. The last test flattens the procedures of functions into pairs. No state passes
 * between the tests.
 */
#include "builder/load/entity_frames.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "error/internal_fault.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::load {
namespace {

// One stored value and what each of the three readers must give for it. A flag has no absent
// state, so flag is a plain bool and a wrong kind reads as false, while text and integer can be
// empty.
struct ExtraCase {
  std::string name;
  nlohmann::json value;
  bool flag;
  std::optional<std::string> text;
  std::optional<std::int64_t> integer;
};

// The test framework prints a failing parameter through this operator, so the case shows up by
// name.
std::ostream& operator<<(std::ostream& os, const ExtraCase& c) { return os << c.name; }

class ExtraReaders : public ::testing::TestWithParam<ExtraCase> {};

// Only the exact JSON kind counts: a text reading "true" is no flag, 3.0 is no integer, 2^64-1 does not fit.
TEST_P(ExtraReaders, ReadOnlyTheirOwnKind) {
  const ExtraCase& c = GetParam();
  ExtraProperties extras{{"k", c.value}};
  EXPECT_EQ(extra_flag(extras, "k"), c.flag);
  EXPECT_EQ(extra_string(extras, "k"), c.text);
  EXPECT_EQ(extra_int(extras, "k"), c.integer);
  // Keys are case-sensitive: the value is stored under "k", so "K" finds nothing and reads as
  // false even when the stored value is true.
  EXPECT_FALSE(extra_flag(extras, "K"));
  EXPECT_EQ(extra_int(extras, "missing"), std::nullopt);
}

// The sign of the stored JSON integer does not matter as long as the value fits a signed 64-bit
// integer: unsigned 7 reads as 7. 2^63 is 9223372036854775808, one more than the largest such
// integer, so it reads as absent instead of wrapping to a negative number.
INSTANTIATE_TEST_SUITE_P(
    Values, ExtraReaders,
    ::testing::Values(ExtraCase{"true", nlohmann::json(true), true, std::nullopt, std::nullopt},
                      ExtraCase{"false", nlohmann::json(false), false, std::nullopt, std::nullopt},
                      ExtraCase{"text true", nlohmann::json("true"), false, "true", std::nullopt},
                      ExtraCase{"text 7", nlohmann::json("7"), false, "7", std::nullopt},
                      ExtraCase{"one", nlohmann::json(std::int64_t{1}), false, std::nullopt, 1},
                      ExtraCase{"seven unsigned", nlohmann::json(std::uint64_t{7}), false, std::nullopt, 7},
                      ExtraCase{"minus two", nlohmann::json(std::int64_t{-2}), false, std::nullopt, -2},
                      ExtraCase{"two and a half", nlohmann::json(2.5), false, std::nullopt, std::nullopt},
                      ExtraCase{"three point zero", nlohmann::json(3.0), false, std::nullopt, std::nullopt},
                      ExtraCase{"largest unsigned", nlohmann::json(std::numeric_limits<std::uint64_t>::max()), false,
                                std::nullopt, std::nullopt},
                      ExtraCase{"two to the 63", nlohmann::json(std::uint64_t{1} << 63), false, std::nullopt,
                                std::nullopt},
                      ExtraCase{"null", nlohmann::json(nullptr), false, std::nullopt, std::nullopt}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.name); });

TEST(ListCells, EmptyListsGiveNoCellAndItemsAreNotEscaped) {
  EXPECT_EQ(joined(std::vector<std::string>{}, ","), std::nullopt);
  // Separators go between items only and the items stay raw. The comma inside "b,c" therefore
  // looks like a list comma, and the empty last item leaves the text ending in ", ".
  EXPECT_EQ(joined(std::vector<std::string>{"a", "b,c", ""}, ", "), "a, b,c, ");
  EXPECT_EQ(parameters_json({}), std::nullopt);
  EXPECT_EQ(fields_json({}), std::nullopt);
  EXPECT_EQ(annotations_json(std::nullopt), std::nullopt);
  // Absent and empty annotations stay distinct: no list gives no cell, an empty list gives the
  // text "[]". Parameters and fields make no such difference and give no cell when empty.
  EXPECT_EQ(annotations_json(std::vector<Annotation>{}), "[]");
}

TEST(ListCells, JsonTextEscapesQuotesBackslashesAndControlsButNotNonAscii) {
  ParsedParameter p;
  p.name = "x\t\"é\\/";
  p.type_annotation = std::string("a\x1f") + "\x7f";
  p.kind = ParameterKind::kw_variadic;
  ParsedParameter q;
  q.name = "y";
  q.default_value = "3";
  q.kind = ParameterKind::receiver;
  const std::vector<ParsedParameter> params{p, q};
  EXPECT_EQ(parameters_json(params),
            "[{\"name\":\"x\\t\\\"é\\\\/\",\"type_annotation\":\"a\\u001f\x7f\",\"default\":null,\"kind\":\"kw_variadic\"},"
            "{\"name\":\"y\",\"type_annotation\":null,\"default\":\"3\",\"kind\":\"receiver\"}]");

  // The two fields complement each other, one with a type and no default, the other the reverse,
  // so both keys are seen with a text and with null. A missing value keeps its key.
  ParsedField x;
  x.name = "x";
  x.visibility = "private";
  x.type = "int";
  ParsedField y;
  y.name = "y";
  y.visibility = "public";
  y.default_value = "0";
  // fields_json takes pointers to fields, so the records must live until the call is done.
  const ParsedField* fields[] = {&x, &y};
  EXPECT_EQ(fields_json(fields),
            "[{\"name\":\"x\",\"type\":\"int\",\"visibility\":\"private\",\"default\":null},"
            "{\"name\":\"y\",\"type\":null,\"visibility\":\"public\",\"default\":\"0\"}]");

  EXPECT_EQ(annotations_json(std::vector<Annotation>{{"TODO", "say \"hi\"\nnow", 12}}),
            "[{\"kind\":\"TODO\",\"text\":\"say \\\"hi\\\"\\nnow\",\"line\":12}]");
}

TEST(BuildFrame, KeepsColumnOrderAndRowsAndAllowsEmptyFrames) {
  EXPECT_EQ(build_frame({}).row_count(), 0u);
  EXPECT_TRUE(build_frame({}).column_names().empty());

  // Columns without cells still count as columns: the frame keeps both names and has zero rows.
  EntityFrame empty_rows;
  empty_rows.add_text("a", {});
  empty_rows.add_bool("b", {});
  const DataFrame no_rows = build_frame(std::move(empty_rows));
  EXPECT_EQ(no_rows.column_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(no_rows.row_count(), 0u);

  // The names c, a, b are not in alphabetical order, so the check below would fail if the frame
  // sorted its columns. Every column also holds one null, and the false in b must stay apart from
  // null.
  EntityFrame f;
  f.add_text("c", {"x", std::nullopt});
  f.add_int("a", {1, std::nullopt});
  f.add_bool("b", {std::nullopt, false});
  const DataFrame frame = build_frame(std::move(f));
  EXPECT_EQ(frame.column_names(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(frame.column_kind("a"), FrameColumnKind::Int64);
  EXPECT_EQ(frame.get(0, "c"), tessel::datatypes::Value::string("x"));
  EXPECT_EQ(frame.get(1, "c"), std::nullopt);
  EXPECT_EQ(frame.get(1, "b"), tessel::datatypes::Value::boolean(false));
}

// A refused column is a defect of a table builder and stops the build with the frame's reason.
TEST(BuildFrame, RefusedColumnIsAnInternalFaultNamingColumnAndReason) {
  // Both columns have one row, so only the repeated name can be the reason for the refusal.
  EntityFrame duplicate;
  duplicate.add_text("a", {"x"});
  duplicate.add_text("a", {"y"});
  try {
    build_frame(std::move(duplicate));
    FAIL() << "a repeated column was accepted";
  } catch (const tessel::error::InternalFault& fault) {
    EXPECT_STREQ(fault.what(), "internal error: add_column(a) failed: Column a already exists");
  }
  // The first column fixes the row count at 1, so the second column with 2 cells is the one named
  // in the message.
  EntityFrame uneven;
  uneven.add_text("a", {"x"});
  uneven.add_int("n", {1, 2});
  try {
    build_frame(std::move(uneven));
    FAIL() << "a column of another length was accepted";
  } catch (const tessel::error::InternalFault& fault) {
    EXPECT_STREQ(fault.what(), "internal error: add_column(n) failed: Column n has 2 rows but the DataFrame has 1 rows");
  }
  EntityFrame mislabelled;
  // Pushing the column directly skips the typed add functions, which is how a Boolean label can
  // end up on text cells. Only the type of the exception is checked here, not its wording.
  mislabelled.columns.push_back({"b", FrameColumnKind::Boolean, TextCells{"x"}});
  EXPECT_THROW(build_frame(std::move(mislabelled)), tessel::error::InternalFault);
}

// The second function declares nothing and adds no pair. p1 appears twice because pairs are kept
// per function, not per procedure name.
TEST(ProcedurePairs, FunctionsInOrderThenDeclarationOrder) {
  std::vector<ParsedFunction> functions(3);
  functions[0].qualified_name = "m.f";
  functions[0].procedures = {"p1", "p2"};
  functions[1].qualified_name = "m.g";
  functions[2].qualified_name = "m.h";
  functions[2].procedures = {"p1"};
  EXPECT_EQ(procedure_pairs(functions), (std::vector<std::pair<std::string, std::string>>{
                                            {"p1", "m.f"}, {"p2", "m.f"}, {"p1", "m.h"}}));
}

}  // namespace
}  // namespace vantrel::ingest::load
