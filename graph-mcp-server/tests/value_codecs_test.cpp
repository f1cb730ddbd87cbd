/*
 * Checks how value codecs configured as JSON read the literals written in a Cypher statement into
 * their stored form, and show returned properties in their written form. One group of tests hands
 * malformed lists to read_value_codecs and compares the whole error text; the others run
 * statements on a graph of three nodes. There code() may rewrite the statement, the engine runs
 * the text it gives back, and show() then changes the result's rows in place. show() takes the
 * same coded statement that was run, so the two must stay paired. The fixture builds the graph and
 * codecs anew for each test, so a test may write nodes or swap the codecs freely.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/engine/engine.hpp"
#include "graph/engine/graph_writes.hpp"
#include "param/query_params.hpp"
#include "graph/engine/value_codec_set.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"
#include "value_codecs.hpp"

namespace tessel::mcp {
namespace {

namespace engine = graph::engine;
using datatypes::Value;

// The name becomes the test's suffix, so it has to be unique within the table.
struct RefusedList {
  const char* name;
  const char* value_codecs;  // JSON of `extensions.value_codecs`
  // Compared by equality, prefix included, so rewording an error means editing its row here.
  const char* message;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const RefusedList& c, std::ostream* os) { *os << c.name; }

class ReadValueCodecsRefuses : public ::testing::TestWithParam<RefusedList> {};

TEST_P(ReadValueCodecsRefuses, StopsAtTheFirstBadEntryNamingItsIndex) {
  // Each case has to be well-formed JSON: parse throws on a syntax error, and the test would end
  // before the codec reader is reached.
  const auto codecs = read_value_codecs(nlohmann::json::parse(GetParam().value_codecs));
  // Fatal, because error() on the next line is only meaningful when reading failed.
  ASSERT_FALSE(codecs);
  EXPECT_EQ(codecs.error(), GetParam().message);
}

// Some cases pin the order of the checks as well as the wording. In property_before_kind the entry
// lacks a property and also has an unsupported kind, and the property is what gets reported. In
// second_entry_named the first entry is valid, so the message carries index 1. The two cases whose
// pattern does not compile also pin the compile error after the last colon, so a change of that
// wording fails them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadValueCodecsRefuses,
    ::testing::Values(
        RefusedList{"not_a_list", R"({"property": "qid"})", "extensions.value_codecs must be a list of codec mappings"},
        RefusedList{"entry_not_a_mapping", R"([3])", "extensions.value_codecs parse failed: value_codecs[0] must be a mapping"},
        RefusedList{"property_before_kind", R"([{"kind": "Prefix"}])",
                    "extensions.value_codecs parse failed: value_codecs[0].property (string) is required"},
        RefusedList{"kind_missing", R"([{"property": "qid"}])",
                    "extensions.value_codecs parse failed: value_codecs[0].kind is required (prefix | map | regex)"},
        RefusedList{"kind_capitalised", R"([{"property": "qid", "kind": "Prefix"}])",
                    "extensions.value_codecs parse failed: value_codecs[0].kind = \"Prefix\" is not supported (prefix "
                    "| map | regex)"},
        RefusedList{"prefix_missing", R"([{"property": "qid", "kind": "prefix"}])",
                    "extensions.value_codecs parse failed: value_codecs[0] (prefix) requires `prefix` (string)"},
        RefusedList{"stored_type_word", R"([{"property": "qid", "kind": "prefix", "prefix": "Q", "stored_type": "integer"}])",
                    "extensions.value_codecs parse failed: value_codecs[0].stored_type = \"integer\" invalid (int | "
                    "float | str)"},
        RefusedList{"map_missing", R"([{"property": "s", "kind": "map", "map": [1]}])",
                    "extensions.value_codecs parse failed: value_codecs[0] (map) requires `map` (mapping of string "
                    "\u2192 value)"},
        RefusedList{"map_not_bijective", R"([{"property": "s", "kind": "map", "map": {"a": 1, "b": 1}}])",
                    "extensions.value_codecs parse failed: value_codecs[0].map is not bijective \u2014 two keys map to "
                    "the same value, so the result-side encode would be ambiguous"},
        RefusedList{"second_entry_named", R"([{"property": "q", "kind": "prefix", "prefix": "Q"}, {"property": "t", "kind": "regex"}])",
                    "extensions.value_codecs parse failed: value_codecs[1] (regex) requires `match` (regex string)"},
        RefusedList{"match_does_not_compile", R"([{"property": "t", "kind": "regex", "match": "(a", "decode": "$1"}])",
                    "extensions.value_codecs parse failed: value_codecs[0].match \"(a\" is not a valid regex: missing ): (a"},
        RefusedList{"decode_missing", R"([{"property": "t", "kind": "regex", "match": "a"}])",
                    "extensions.value_codecs parse failed: value_codecs[0] (regex) requires `decode` (replacement "
                    "template)"},
        RefusedList{"encode_not_a_mapping", R"([{"property": "t", "kind": "regex", "match": "a", "decode": "b", "encode": "c"}])",
                    "extensions.value_codecs parse failed: value_codecs[0].encode must be a mapping {match, replace}"},
        RefusedList{"encode_empty", R"([{"property": "t", "kind": "regex", "match": "a", "decode": "b", "encode": {}}])",
                    "extensions.value_codecs parse failed: value_codecs[0].encode.match (regex) is required"},
        RefusedList{"encode_replace_missing",
                    R"([{"property": "t", "kind": "regex", "match": "a", "decode": "b", "encode": {"match": "b"}}])",
                    "extensions.value_codecs parse failed: value_codecs[0].encode.replace (template) is required"},
        RefusedList{"encode_match_does_not_compile",
                    R"([{"property": "t", "kind": "regex", "match": "a", "decode": "b", "encode": {"match": "[", "replace": "a"}}])",
                    "extensions.value_codecs parse failed: value_codecs[0].encode.match \"[\" is not valid: missing ]: ["}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty list succeeds with a null pointer rather than an empty set, so a caller has to test the
// pointer before using it. A null encode counts as left out, while the empty mapping in the table
// above is refused.
TEST(ReadValueCodecs, AnEmptyListOrANullEncodeIsAccepted) {
  const auto none = read_value_codecs(nlohmann::json::array());
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);
  const auto codecs = read_value_codecs(nlohmann::json::parse(
      R"json([{"property": "t", "kind": "regex", "match": "a", "decode": "b", "encode": null},
          {"property": "q", "kind": "prefix", "prefix": "Q", "stored_type": 3}])json"));
  ASSERT_TRUE(codecs) << codecs.error();
  ASSERT_NE(*codecs, nullptr);
  // A stored_type that is not text is taken as int.
  ASSERT_NE((*codecs)->find("q"), nullptr);
  EXPECT_EQ(read_value_codec(*(*codecs)->find("q"), "Q42"), Value::int64(42));
}

// A small graph with coded properties: issue numbers stored as integers shown behind "Q", states stored as
// integers shown as words, tickets stored as digits written "T-<digits>", and tags stored as text shown
// behind "urn:".
class CodedStatements : public ::testing::Test {
 protected:
  // A fatal failure in here keeps the test body from running, so the tests use codecs_ without
  // checking it for null.
  void SetUp() override {
    graph_ = engine::new_empty_graph();
    // The third node is the control: its qid is the text 'Q42', so a literal left unread finds
    // 'odd', while one read to 42 finds 'answer'. State 3 is missing from the codec's map and tag
    // 5 is no text, which gives show() values it must leave as stored.
    auto done = engine::execute_write(engine_, graph_,
                                      "CREATE (:Item {name: 'answer', qid: 42, state: 1, ticket: '17', tag: 'abc'}), "
                                      "(:Item {name: 'minus', qid: -7, state: 2, ticket: '18', tag: 5}), "
                                      "(:Item {name: 'odd', qid: 'Q42', state: 3, ticket: 'T-19'})",
                                      engine::QueryOptions{});
    ASSERT_TRUE(done) << done.error().message();
    // The raw string needs its own delimiter because the ticket pattern contains a parenthesis
    // followed by a quote, which would end a plain one. The doubled backslash is JSON's escape,
    // leaving \d for the regex. The qid codec names no stored_type and so reads to int; the ticket
    // codec has no encode, so it works on literals only.
    auto codecs = read_value_codecs(nlohmann::json::parse(R"json([
        {"property": "qid", "kind": "prefix", "prefix": "Q"},
        {"property": "state", "kind": "map", "map": {"open": 1, "closed": 2}},
        {"property": "ticket", "kind": "regex", "match": "T-(\\d+)", "decode": "$1"},
        {"property": "tag", "kind": "prefix", "prefix": "urn:", "stored_type": "str"}])json"));
    ASSERT_TRUE(codecs) << codecs.error();
    codecs_ = *codecs;
  }

  // The rows of `text` run as the server runs it, each cell as its Cypher literal text.
  std::vector<std::vector<Value>> rows(const std::string& text, const param::QueryParams& params = {}) {
    const auto coded = codecs_->code(engine_, text);
    engine::QueryOptions options;
    // Only the address is kept; a defaulted params temporary lives until the caller's full
    // expression ends, which outlasts the query.
    options.params = &params;
    auto result = engine_.query(*graph_, coded.text, options);
    // ASSERT_TRUE cannot be used in a function that returns a value, hence the check and the early
    // return. The empty table returned then may equal an expected empty one, but the test has
    // already failed.
    EXPECT_TRUE(result) << coded.text << ": " << (result ? "" : result.error().message());
    if (!result) return {};
    graph::engine::ValueCodecSet::show(coded, *result);
    return result->rows;
  }

  engine::Engine engine_;
  engine::Graph graph_;
  // The set is const and shared, so a test changes codecs by replacing the pointer, not by editing
  // the set.
  std::shared_ptr<const graph::engine::ValueCodecSet> codecs_;
};

struct CodedCase {
  const char* name;
  const char* statement;
  // Compared in order, so a statement giving several rows needs an order it can rely on.
  std::vector<std::vector<Value>> rows;
};
void PrintTo(const CodedCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface rather than TestWithParam, since the fixture already brings in the Test
// base and a second one would be ambiguous.
class CodedStatementRows : public CodedStatements, public ::testing::WithParamInterface<CodedCase> {};

TEST_P(CodedStatementRows, ReadWrittenLiteralsAndShowReturnedProperties) {
  // One comparison covers both directions: a literal read wrongly selects other nodes, and a
  // property shown wrongly changes a cell.
  EXPECT_EQ(rows(GetParam().statement), GetParam().rows) << GetParam().statement;
}

// Builds text cells only; rows with integers or booleans are spelled out as Value lists. An empty
// table stands for a statement that matches nothing.
std::vector<std::vector<Value>> texts(std::initializer_list<std::initializer_list<const char*>> table) {
  std::vector<std::vector<Value>> out;
  for (const auto& row : table) {
    std::vector<Value> cells;
    for (const char* cell : row) cells.push_back(Value::string(cell));
    out.push_back(std::move(cells));
  }
  return out;
}

// 'Q42' is read to 42, finds 'answer', and the returned 42 is shown as "Q42" again. 'X42' and a
// lone 'Q' stay text and match nothing. With <> the literal is still read, so 'odd', holding the
// text 'Q42', differs from 42 and is returned. Showing applies to a returned property, aliased or
// not, but not to a function of it: toString(n.qid) gives "42". The later cases place the literal
// in a CALL body, a UNION arm, a returned comparison, ORDER BY, EXISTS and COUNT.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodedStatementRows,
    ::testing::Values(
        CodedCase{"inline_map_reads_the_prefix", "MATCH (n:Item {qid: 'Q42'}) RETURN n.name, n.qid",
                  texts({{"answer", "Q42"}})},
        CodedCase{"negative_and_alias", "MATCH (n:Item) WHERE n.qid = 'Q-7' RETURN n.name, n.qid AS id",
                  texts({{"minus", "Q-7"}})},
        CodedCase{"other_prefix_stays_as_written", "MATCH (n:Item {qid: 'X42'}) RETURN n.name", texts({})},
        CodedCase{"lone_prefix_stays_as_written", "MATCH (n:Item {qid: 'Q'}) RETURN n.name", texts({})},
        CodedCase{"inequality_reads_too", "MATCH (n:Item) WHERE n.qid <> 'Q42' RETURN n.name ORDER BY n.name",
                  texts({{"minus"}, {"odd"}})},
        CodedCase{"map_word_in_where", "MATCH (n:Item) WHERE n.state = 'closed' RETURN n.name, n.state",
                  texts({{"minus", "closed"}})},
        CodedCase{"map_value_not_listed_is_shown_as_stored",
                  "MATCH (n:Item {name: 'odd'}) RETURN n.state", {{Value::int64(3)}}},
        CodedCase{"regex_reads_whole_text_only", "MATCH (n:Item) WHERE n.ticket = 'T-17' RETURN n.name",
                  texts({{"answer"}})},
        CodedCase{"regex_without_encode_shows_stored", "MATCH (n:Item {name: 'answer'}) RETURN n.ticket",
                  texts({{"17"}})},
        CodedCase{"str_prefix_reads_and_shows", "MATCH (n:Item {tag: 'urn:abc'}) RETURN n.tag", texts({{"urn:abc"}})},
        CodedCase{"str_prefix_leaves_other_kinds", "MATCH (n:Item {name: 'minus'}) RETURN n.tag", {{Value::int64(5)}}},
        CodedCase{"function_of_property_not_shown", "MATCH (n:Item {name: 'answer'}) RETURN toString(n.qid)",
                  texts({{"42"}})},
        CodedCase{"text_already_stored_with_prefix_shown_as_is",
                  "MATCH (n:Item {name: 'odd'}) RETURN n.qid", texts({{"Q42"}})},
        CodedCase{"call_body_literal_reads",
                  "CALL { MATCH (m:Item {qid: 'Q42'}) RETURN m.name AS name } RETURN name", texts({{"answer"}})},
        CodedCase{"union_arm_literal_reads",
                  "MATCH (n:Item {qid: 'Q-7'}) RETURN n.name AS name UNION MATCH (n:Item) WHERE n.state = 'open' "
                  "RETURN n.name AS name",
                  texts({{"minus"}, {"answer"}})},
        CodedCase{"comparison_in_a_returned_expression_reads",
                  "MATCH (n:Item) RETURN n.name, n.qid = 'Q42' AS hit ORDER BY n.name",
                  {{Value::string("answer"), Value::boolean(true)},
                   {Value::string("minus"), Value::boolean(false)},
                   {Value::string("odd"), Value::boolean(false)}}},
        CodedCase{"comparison_in_order_by_reads",
                  "MATCH (n:Item) RETURN n.name ORDER BY n.qid = 'Q42' DESC, n.name LIMIT 1", texts({{"answer"}})},
        CodedCase{"exists_condition_reads", "MATCH (n:Item) WHERE EXISTS { (n) WHERE n.qid = 'Q42' } RETURN n.name",
                  texts({{"answer"}})},
        CodedCase{"count_pattern_reads", "RETURN COUNT { (n:Item {qid: 'Q42'}) WHERE n.name = 'answer' } AS c",
                  {{Value::int64(1)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter reaches the engine as the text 'Q42' and so matches 'odd'; had it been read to 42,
// the row would be 'answer'.
TEST_F(CodedStatements, ParameterValuesAreNotRead) {
  param::QueryParams params;
  params.emplace("q", Value::string("Q42"));
  EXPECT_EQ(rows("MATCH (n:Item {qid: $q}) RETURN n.name", params), texts({{"odd"}}));
}

// The earlier codec is replaced, not kept as a fallback. 'answer' is read to 42 and shown back as
// "answer", while 'Q42' is no longer read and so matches the node that stores that text.
TEST_F(CodedStatements, TheCodecListedLastForAPropertyApplies) {
  auto codecs = read_value_codecs(nlohmann::json::parse(R"json([
      {"property": "qid", "kind": "prefix", "prefix": "Q"},
      {"property": "qid", "kind": "map", "map": {"answer": 42}}])json"));
  ASSERT_TRUE(codecs) << codecs.error();
  // Replaces the fixture's whole set, so state, ticket and tag have no codec in this test.
  codecs_ = *codecs;
  EXPECT_EQ(rows("MATCH (n:Item {qid: 'answer'}) RETURN n.qid"), texts({{"answer"}}));
  EXPECT_EQ(rows("MATCH (n:Item {qid: 'Q42'}) RETURN n.name"), texts({{"odd"}}));
}

// Literals in a CREATE map and in SET are both read: 'Q9' is stored as 9 and 'open' as 1.
TEST_F(CodedStatements, WritesStoreTheReadForm) {
  const auto coded =
      codecs_->code(engine_, "CREATE (n:Item {name: 'new', qid: 'Q9'}) SET n.state = 'open' RETURN n.qid, n.state");
  auto result = engine::execute_write(engine_, graph_, coded.text, engine::QueryOptions{});
  ASSERT_TRUE(result) << result.error().message();
  graph::engine::ValueCodecSet::show(coded, *result);
  EXPECT_EQ(result->rows, texts({{"Q9", "open"}}));
  // Queried without code() or show(), because going through rows() would turn 9 back into "Q9" and
  // hide what was stored.
  auto stored = engine_.query(*graph_, "MATCH (n:Item {name: 'new'}) RETURN n.qid, n.state", {});
  ASSERT_TRUE(stored);
  // The parentheses around the vector keep the preprocessor from splitting the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ(stored->rows, (std::vector<std::vector<Value>>{{Value::int64(9), Value::int64(1)}}));
}

// The codecs read a statement from the engine's parse cache, where its run finds it: a statement they leave as
// written is parsed once for both, and one whose literal they read is parsed again only as rewritten.
TEST_F(CodedStatements, ReadTheParseTheRunFinds) {
  const auto& cache = *engine_.resources().parse_cache;
  // Taken after SetUp, so the checks below count only the parses made by this test.
  const std::uint64_t before = cache.parses();
  // n.name has no codec, so its literal stays. Returning n.qid, which has one, does not change the
  // text either, as showing happens on the result.
  const std::string as_written = "MATCH (n:Item) WHERE n.name = 'odd' RETURN n.qid";
  const auto kept = codecs_->code(engine_, as_written);
  EXPECT_EQ(kept.text, as_written);
  // Checked before the query runs, so it can only be code() that put the statement in the cache.
  EXPECT_TRUE(cache.contains(as_written)) << "the codecs parsed the statement outside the engine's cache";
  ASSERT_TRUE(engine_.query(*graph_, kept.text, {}));
  EXPECT_EQ(cache.parses(), before + 1);

  const std::string with_literal = "MATCH (n:Item {qid: 'Q42'}) RETURN n.name";
  const auto read = codecs_->code(engine_, with_literal);
  // The count below depends on a real rewrite; with the text unchanged, the run would find the
  // parse code() made.
  ASSERT_NE(read.text, with_literal);
  ASSERT_TRUE(engine_.query(*graph_, read.text, {}));
  // One parse for the first statement, one for the second as written and one for its rewritten
  // text make three.
  EXPECT_EQ(cache.parses(), before + 3);
}

// An unaliased item whose literal is read keeps the column name it was written with.
TEST_F(CodedStatements, AnUnaliasedItemKeepsItsWrittenColumn) {
  const std::string text = "MATCH (n:Item) RETURN n.name, n.qid = 'Q42' ORDER BY n.name";
  const auto coded = codecs_->code(engine_, text);
  auto result = engine_.query(*graph_, coded.text, {});
  ASSERT_TRUE(result) << coded.text << ": " << result.error().message();
  // show() is not called here, so the written name has to come from running the coded text itself,
  // although the comparison in it now uses the read value.
  EXPECT_EQ(result->columns, (std::vector<std::string>{"n.name", "n.qid = 'Q42'"}));
  EXPECT_EQ(result->rows, (std::vector<std::vector<Value>>{{Value::string("answer"), Value::boolean(true)},
                                                           {Value::string("minus"), Value::boolean(false)},
                                                           {Value::string("odd"), Value::boolean(false)}}));
}

// The RETURN has no items, so the statement does not parse. The literal 'Q42' is then left alone,
// even though the qid codec could read it, and code() hands back the same text instead of failing.
TEST_F(CodedStatements, AStatementThatDoesNotParseRunsAsWritten) {
  const std::string text = "MATCH (n:Item {qid: 'Q42'}) RETURN";
  EXPECT_EQ(codecs_->code(engine_, text).text, text);
}

}  // namespace
}  // namespace tessel::mcp
