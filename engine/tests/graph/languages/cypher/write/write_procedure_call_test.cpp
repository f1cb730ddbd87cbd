/*
 * Runs statements that call write procedures such as table.upsert and table.delete, alone or among
 * other clauses, on a graph of two items. Accepted statements are checked by their answer, their
 * property counter and a later read of the tables. Refused ones are checked by their exact message
 * and by an unchanged graph picture, which shows that a call's write is undone with the rest of
 * its statement. Both tables of cases are also put through the disk-root comparison.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"
#include "param/json_form.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using statement::CypherResult;
using statement::ExecuteOptions;

// The columns and rows of a result in the JSON form `vantrel query --format json` prints them.
std::string shown(const CypherResult& result) {
  // Columns and rows are joined by one space, so a result with a column but no rows still shows
  // its column: ["rows"] [].
  return nlohmann::json(result.columns).dump() + " " + tessel::testing::rows_json(result);
}

// Items i1 and i2; i1 holds the table [{k: 1, v: 'a'}].
dir_graph::DirGraph items() {
  // i2 is made without a tbl property, so cases can tell a missing table, read as null, from one
  // emptied to [].
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created =
      execute_mut(graph, "CREATE (:Item {id: 'i1', name: 'one', tbl: [{k: 1, v: 'a'}]}), (:Item {id: 'i2'})",
                  ExecuteOptions{});
  EXPECT_TRUE(created.has_value()) << created.error().message();
  return graph;
}

struct CallCase {
  std::string name;
  std::string statement;
  // Columns and rows of the statement, then those of a read of every item's table afterwards.
  std::string result;
  // Must match the text of the fixed read in the test, whose columns are n.id and n.tbl.
  std::string tables;
  // Counts the table properties written, not the table rows: an upsert into one item adds 1, and
  // two input rows that each reach an item give 2.
  std::uint64_t properties_set = 0;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class WriteProcedureStatements : public ::testing::TestWithParam<CallCase> {};

TEST_P(WriteProcedureStatements, RunInsideTheWritingStatement) {
  const CallCase& c = GetParam();
  dir_graph::DirGraph graph = items();
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown(*result), c.result);
  EXPECT_EQ(result->counters.properties_set, c.properties_set);
  // The read goes to the same graph object after the statement has finished, so it sees what was
  // kept. ORDER BY is needed because the rows are compared as one string.
  const auto tables = execute_mut(graph, "MATCH (n:Item) RETURN n.id, n.tbl ORDER BY n.id", ExecuteOptions{});
  ASSERT_TRUE(tables.has_value()) << tables.error().message();
  EXPECT_EQ(shown(*tables), c.tables);
}

// The tables as items() makes them, for a statement that must write nothing.
const std::string kUntouched = R"(["n.id","n.tbl"] [["i1",[{"k":1,"v":"a"}]],["i2",null]])";

TEST_P(WriteProcedureStatements, RunAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(items(), GetParam().statement);
}

// Upsert matches on the key column. With k: 2 no row of i1 matches, so one is appended and the
// answer is inserted with 2 rows; with k: 1 the row is replaced and the answer is updated. In
// OncePerInputRowWithTheRowsArguments i1 therefore updates while i2, which had no table, inserts,
// and each row stores its own item id as v. Deleting the sole row leaves an empty list, not null.
// AfterAWriteClauseSeesItsWrites finds i3 although the same statement created it.
INSTANTIATE_TEST_SUITE_P(
    Statements, WriteProcedureStatements,
    ::testing::Values(
        CallCase{"AStatementOfOneCall",
                 "CALL table.upsert({type: 'Item', id: 'i1', property: 'tbl', key: 'k', row: {k: 2, v: 'b'}})",
                 R"(["action","rows"] [["inserted",2]])",
                 R"(["n.id","n.tbl"] [["i1",[{"k":1,"v":"a"},{"k":2,"v":"b"}]],["i2",null]])", 1},
        CallCase{"YieldUnderAnAliasThenReturn",
                 "CALL table.delete({type: 'Item', id: 'i1', property: 'tbl', key: 'k', value: 1}) "
                 "YIELD removed AS gone RETURN gone",
                 R"(["gone"] [[1]])", R"(["n.id","n.tbl"] [["i1",[]],["i2",null]])", 1},
        CallCase{"OncePerInputRowWithTheRowsArguments",
                 "MATCH (n:Item) WITH n.id AS item ORDER BY item "
                 "CALL table.upsert({type: 'Item', id: item, property: 'tbl', key: 'k', row: {k: 1, v: item}}) "
                 "YIELD action RETURN item, action",
                 R"(["item","action"] [["i1","updated"],["i2","inserted"]])",
                 R"(["n.id","n.tbl"] [["i1",[{"k":1,"v":"i1"}]],["i2",[{"k":1,"v":"i2"}]]])", 2},
        CallCase{"NoInputRowsNoCall",
                 "MATCH (n:Item {id: 'none'}) "
                 "CALL table.upsert({type: 'Item', id: n.id, property: 'tbl', key: 'k', row: {k: 1}}) "
                 "YIELD rows RETURN rows",
                 R"(["rows"] [])", kUntouched, 0},
        CallCase{"AfterAWriteClauseSeesItsWrites",
                 "CREATE (:Item {id: 'i3'}) WITH 1 AS one "
                 "CALL table.upsert({type: 'Item', id: 'i3', property: 'tbl', key: 'k', row: {k: 3}}) "
                 "YIELD rows RETURN rows",
                 R"(["rows"] [[1]])",
                 R"(["n.id","n.tbl"] [["i1",[{"k":1,"v":"a"}]],["i2",null],["i3",[{"k":3}]]])", 1}),
    [](const auto& info) { return info.param.name; });

struct RefusedCall {
  std::string name;
  std::string statement;
  // Optional, so that a budget of 0 stays distinct from giving no budget.
  std::optional<std::uint64_t> max_work_units;
  std::string message;
};
void PrintTo(const RefusedCall& c, std::ostream* os) { *os << c.name; }

class RefusedWriteProcedureStatements : public ::testing::TestWithParam<RefusedCall> {};

TEST_P(RefusedWriteProcedureStatements, LeaveTheGraphAsItWas) {
  const RefusedCall& c = GetParam();
  dir_graph::DirGraph graph = items();
  // The picture is taken after items() and before the statement, so anything a refused statement
  // leaves behind shows as a difference.
  const std::string before = storage::testing::graph_picture(graph_backend(graph));
  ExecuteOptions options;
  options.max_work_units = c.max_work_units;
  // The budget travels in the options, not in the statement text, so it has to be set before this
  // call.
  const auto result = execute_mut(graph, c.statement, options);
  ASSERT_FALSE(result.has_value()) << "the statement was meant to be refused";
  EXPECT_EQ(result.error().message(), "Cypher execution error: " + c.message);
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(graph)), before);
}

// A relationship text index is refused on a disk root before its type is looked up: the index is held in
// memory whole, which a disk root exists to avoid.
const std::map<std::string, std::string> kDiskOnlyCallRefusals{
    {"ARelationshipTextIndexOverAnUnknownType",
     "Cypher execution error: CALL db.relationship_text_index.build: db.relationship_text_index.build({type: "
     "'OWNS', text_column: 'name'}) is not supported on a disk-backed graph: the BM25 index is heap-resident, and "
     "building one over a graph sized for the disk backend is the memory cliff that backend exists to avoid. Use "
     "the default (in-memory) storage mode."}};

// The case name is the key into the map above, so renaming a case there or here without the other
// makes the lookup miss and drops the disk-only message. The map holds whole messages, prefix
// included, unlike the message field of RefusedCall.
TEST_P(RefusedWriteProcedureStatements, AreRefusedAlikeOnADiskRoot) {
  ExecuteOptions options;
  options.max_work_units = GetParam().max_work_units;
  const auto disk_only = kDiskOnlyCallRefusals.find(GetParam().name);
  // The fourth argument is the write scope, left unset here. The last one carries a message only
  // for a case whose disk refusal differs from the in-memory one.
  tessel::testing::expect_disk_write_as_in_memory(
      items(), GetParam().statement, options, std::nullopt,
      disk_only == kDiskOnlyCallRefusals.end() ? std::nullopt : std::optional<std::string>(disk_only->second));
}

// Several cases fail only after a call has already written. ALaterClauseFails upserts k: 2 into i1
// before SET n.id is refused. TheSecondRowsCallFails upserts into i1 for the first input row and
// stops at 'nope' on the second. MoreAnsweredRowsThanTheBudget answers one row against a budget of
// 0, and 1 exceeds 0. The name clash and the unknown column concern YIELD alone: the arguments
// there name existing items, so the YIELD is what the message must be about.
INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedWriteProcedureStatements,
    ::testing::Values(
        RefusedCall{"ALaterClauseFails",
                    "CALL table.upsert({type: 'Item', id: 'i1', property: 'tbl', key: 'k', row: {k: 2}}) "
                    "YIELD rows WITH rows MATCH (n:Item {id: 'i1'}) SET n.id = rows",
                    std::nullopt, "Cannot SET node id \u2014 it is immutable"},
        RefusedCall{"TheSecondRowsCallFails",
                    "UNWIND ['i1', 'nope'] AS item "
                    "CALL table.upsert({type: 'Item', id: item, property: 'tbl', key: 'k', row: {k: 9}}) "
                    "YIELD rows RETURN rows",
                    std::nullopt, "CALL table.upsert: no Item node with id \"nope\""},
        RefusedCall{"AYieldedNameAlreadyInScope",
                    "MATCH (n:Item) WITH n.id AS rows "
                    "CALL table.upsert({type: 'Item', id: rows, property: 'tbl', key: 'k', row: {k: 9}}) "
                    "YIELD rows RETURN rows",
                    std::nullopt,
                    "CALL procedure YIELD column `rows` already exists in the outer scope; rename it with YIELD ... "
                    "AS ..."},
        RefusedCall{"AColumnTheProcedureDoesNotYield",
                    "CALL table.upsert({type: 'Item', id: 'i1', property: 'tbl', key: 'k', row: {k: 9}}) "
                    "YIELD removed RETURN removed",
                    std::nullopt, "Procedure 'table.upsert' does not yield 'removed'. Available: action, rows"},
        RefusedCall{"MoreAnsweredRowsThanTheBudget",
                    "CALL table.upsert({type: 'Item', id: 'i2', property: 'tbl', key: 'k', row: {k: 1}}) "
                    "YIELD rows RETURN rows",
                    0, "Query produced 1 work units while executing CALL table.upsert, exceeding the "
                       "max_work_units budget of 0. Add a LIMIT clause or raise max_work_units."},
        // The write path knows a write procedure by its name as written, as the statement's own write test
        // does: under the prefix the call is run as a read, whose dispatcher refuses it, and the CREATE before
        // it is undone.
        RefusedCall{"APrefixedNameAfterAWriteClause",
                    "CREATE (:Item {id: 'i3'}) WITH 1 AS one "
                    "CALL tessel.table.upsert({type: 'Item', id: 'i1', property: 'tbl', key: 'k', row: {k: 2}}) "
                    "YIELD rows RETURN rows",
                    std::nullopt,
                    "Procedure 'table.upsert' changes graph state and cannot run on the read path. Run it as its "
                    "own statement on a writable graph \u2014 a read-only transaction or a read-only graph cannot "
                    "execute it."},
        RefusedCall{"ARelationshipTextIndexOverAnUnknownType",
                    "CALL db.relationship_text_index.build({type: 'OWNS', text_column: 'name'})", std::nullopt,
                    "CALL db.relationship_text_index.build: Unknown relationship type 'OWNS'. "
                    "db.relationship_text_index.build indexes one relationship type's property; CALL "
                    "db.relationshipTypes() lists the types that exist."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
