/*
 * Pins down how function arguments become lists when they may arrive as real lists or as text such
 * as "[1, 2]". The splitter cuts text at top-level commas, the literal parsers turn text into
 * typed values, and the argument checks accept a list, null or bracketed text and otherwise name
 * the calling function in their error. Results are mostly compared through their debug text, so a
 * value of the wrong kind fails even where it looks alike.
 */
#include "graph/languages/cypher/executor/list_args.hpp"

#include <gtest/gtest.h>

#include "executor_test_support.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

struct ListTextCase {
  const char* name;
  const char* text;
  const char* expected;
};
void PrintTo(const ListTextCase& c, std::ostream* os) { *os << c.text; }

class ParseListLiteralText : public ::testing::TestWithParam<ListTextCase> {};

TEST_P(ParseListLiteralText, ReadsEachTopLevelItem) {
  EXPECT_EQ(datatypes::value_debug(Value::list(parse_list_literal_text(Value::string(GetParam().text)))),
            GetParam().expected);
}

// An unquoted item that is no literal stays text. 9223372036854775808 is one past the largest
// int64, so it reads as Float64. Nothing between the brackets gives no items, but a single blank
// there gives one Null.
const ListTextCase kListTexts[] = {
    {"nested_items_stay_text", "[1, 'a,b', [2, 3], {k: 1}]",
     "List([Int64(1), String(\"a,b\"), String(\"[2, 3]\"), String(\"{k: 1}\")])"},
    {"escaped_quote", "['it\\'s']", "List([String(\"it's\")])"},
    {"numbers", "[+5, -0, 1.5e3, 9223372036854775808]",
     "List([Int64(5), Int64(0), Float64(1500.0), Float64(9223372036854775808.0)])"},
    {"only_lower_case_true", "[TRUE, true, null]", "List([String(\"TRUE\"), Boolean(true), Null])"},
    {"node_reference", "['__nref:42']", "List([NodeRef(42)])"},
    {"trailing_comma_is_null", "[1,]", "List([Int64(1), Null])"},
    {"blank_inside_is_one_null", "[ ]", "List([Null])"},
    {"empty", "  []  ", "List([])"},
    {"not_bracketed", "1, 2", "List([])"},
    {"lone_sign_is_text", "[-]", "List([String(\"-\")])"},
    {"empty_quotes", "['']", "List([String(\"\")])"},
};
INSTANTIATE_TEST_SUITE_P(Texts, ParseListLiteralText, ::testing::ValuesIn(kListTexts),
                         [](const auto& info) { return testing::case_name(info.param.name); });

TEST(MapLiteralTextGet, QuotedAndUnquotedKeysMatchAndTheFirstEntryWins) {
  // The key `name` occurs twice; the lookup must give 'x', not 'y'. The -1 fallbacks below match
  // no expected text, so a missed key fails the comparison.
  const std::string text = "{name: 'x', 'n': 2, name: 'y'}";
  EXPECT_EQ(datatypes::value_debug(map_literal_text_get(text, "name").value_or(Value::int64(-1))), "String(\"x\")");
  EXPECT_EQ(datatypes::value_debug(map_literal_text_get(text, "n").value_or(Value::int64(-1))), "Int64(2)");
  EXPECT_FALSE(map_literal_text_get(text, "missing"));
  EXPECT_FALSE(map_literal_text_get("{1: 'a'}", "1"));  // a key that reads as a number never matches
  EXPECT_FALSE(map_literal_text_get("{a 1, b: 2}", "b"));  // an entry without a colon ends the search
  EXPECT_FALSE(map_literal_text_get("{ }", "a"));
}

TEST(SplitTopLevelCommas, KeepsQuotedAndBracketedCommasAndWhiteSpace) {
  const auto pieces = split_top_level_commas("a, 'b,c', (d, e) ,\"f\\\",g\",");
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], " 'b,c'");
  EXPECT_EQ(pieces[2], " (d, e) ");
  // The escaped quote does not close the string, so the comma after it does not split; the final
  // comma still yields an empty fifth piece.
  EXPECT_EQ(pieces[3], "\"f\\\",g\"");
  EXPECT_EQ(pieces[4], "");
  EXPECT_EQ(split_top_level_commas("").size(), 1u);
  // A closing bracket without an opening one leaves the depth negative: commas no longer split.
  EXPECT_EQ(split_top_level_commas("a], b, c").size(), 1u);
}

TEST(ExpectListArg, BorrowsListsReadsListTextAndNamesTheCallerOnError) {
  const Value list = Value::list({Value::int64(1)});
  const auto borrowed = expect_list_arg(list, "f()");
  ASSERT_TRUE(borrowed);
  // Equal addresses prove that the items were not copied, so `list` has to outlive `borrowed`.
  EXPECT_EQ(&borrowed->items(), &list.as_list());
  EXPECT_TRUE(expect_list_arg(Value::null(), "f()")->is_null());
  EXPECT_EQ(expect_list_arg(Value::string(" [1] "), "f()")->items().size(), 1u);
  EXPECT_EQ(expect_list_arg(Value::string("x"), "f()").error(), "f() expects a list, got String");
  // Null becomes an empty list here, whereas expect_list_arg above keeps it as null.
  EXPECT_EQ(expect_owned_list(Value::null(), "f()")->size(), 0u);
  EXPECT_EQ(expect_owned_list(Value::boolean(true), "g()").error(), "g() expects a list, got Boolean");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
