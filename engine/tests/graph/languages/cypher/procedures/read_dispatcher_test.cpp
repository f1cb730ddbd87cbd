/*
 * Exercises the read path of CALL at two levels. The catalogue, entry-check and refusal tests run
 * call_graph_procedure on a hand-filled CypherExecutor, which lets them set the cancel flag and
 * the deadline directly. The row charge is also called on its own, so a count of ten million needs
 * no real rows. The other tests send whole statements through answer(), where procedure errors
 * come back in the wrapping that execution_error() adds. Messages are compared in full, so a
 * reworded error must be changed here as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/read_dispatcher.hpp"
#include "procedure_test_support.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

using cypher::testing::case_name;

// The procedure must be in the catalogue, because the lookup result is dereferenced directly. The
// second member of each item stays empty, and the rows then carry the columns under their own
// names, which is how text_of finds them.
std::vector<YieldItem> all_columns(std::string_view procedure) {
  std::vector<YieldItem> items;
  for (const std::string_view column : lookup_procedure(procedure)->yield_columns)
    items.push_back(YieldItem{std::string(column), {}});
  return items;
}

// A missing column and a value of another kind both become "<absent>", so a comparison fails with
// a readable text instead of dereferencing null.
std::string text_of(const executor::ResultRow& row, std::string_view name) {
  const Value* value = row.value(name);
  return value != nullptr && value->is(datatypes::ValueKind::String) ? value->as_string() : "<absent>";
}

// The rows must come in catalogue order, since row i is compared with entry i.
TEST(ListProcedures, ListsEveryCatalogueEntryWithItsHelpAndColumns) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_handle;
  executor::CypherExecutor ex;
  ex.graph = &graph;
  const auto rows = call_graph_procedure(ex, "list_procedures", all_columns("list_procedures"), {});
  ASSERT_TRUE(rows.has_value()) << rows.error();
  const auto catalogue = procedure_catalogue();
  // The fixed count makes adding or removing a catalogue entry a deliberate change here. Both size
  // checks are ASSERTs because the loop below indexes the catalogue by row number and would
  // otherwise run past its end.
  ASSERT_EQ(rows->size(), 108u);
  ASSERT_EQ(rows->size(), catalogue.size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const executor::ResultRow& row = (*rows)[i];
    EXPECT_EQ(text_of(row, "name"), catalogue[i].name);
    EXPECT_NE(text_of(row, "description"), "") << catalogue[i].name;
  }
  EXPECT_EQ(text_of(rows->front(), "yield_columns"), "node, score");
  EXPECT_EQ(text_of(rows->front(), "description"), "Compute PageRank centrality for all nodes");
  // Position 23 is pinned, so an entry inserted before it shifts this check to another procedure.
  // The nine columns show that the names are joined by a comma and a space, in declared order.
  EXPECT_EQ(text_of((*rows)[23], "yield_columns"),
            "node, depth, parent_id, node_type, node_id_type, parent_type, parent_id_type, node_token, parent_token");
  EXPECT_EQ(text_of(rows->back(), "name"), "db.cdc.query");
}

struct ChargeCase {
  std::string label;
  // Without a value no budget is set, and the safety ceiling of 10,000,000 rows applies instead.
  std::optional<std::uint64_t> budget;
  std::uint64_t rows;
  std::string error;  // empty: the rows pass
};

// GoogleTest finds this overload by argument lookup and prints the label in failures instead of
// the raw bytes of the struct.
void PrintTo(const ChargeCase& c, std::ostream* out) { *out << c.label; }

class RowCharges : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(RowCharges, HoldTheRowsAgainstTheBudgetOrTheCeiling) {
  const ChargeCase& c = GetParam();
  executor::CypherExecutor ex;
  ex.budget.max_work_units = c.budget;
  // The running total starts far above the budget of 3. If it were added to the rows, 3 rows would
  // count as 1,003 and the "at the budget" case would fail.
  ex.budget.used->store(1'000, std::memory_order_relaxed);
  const auto charged = charge_row_work_units(ex, "db.labels", c.rows);
  // Success is mapped to an empty string, so one comparison covers both outcomes and a failure
  // prints the message that came back.
  EXPECT_EQ(charged.has_value() ? std::string() : std::string(charged.error()), c.error);
  // The charge checks the rows alone and leaves the running total as it was.
  EXPECT_EQ(ex.budget.used->load(), 1'000u);
}

// Both limits are inclusive: 3 rows pass a budget of 3 and 4 do not, 10,000,000 rows pass the
// ceiling and one more does not. The two refusals are worded differently, since only the second
// has to explain a limit the caller never set.
const std::vector<ChargeCase> kCharges = {
    {"at the budget", 3, 3, ""},
    {"past the budget", 3, 4,
     "Query produced 4 work units while executing CALL db.labels, exceeding the max_work_units budget of 3. Add a "
     "LIMIT clause or raise max_work_units."},
    {"at the ceiling", std::nullopt, 10'000'000, ""},
    {"past the ceiling", std::nullopt, 10'000'001,
     "Query materialized 10000001 rows while executing CALL db.labels, exceeding the safety ceiling of 10000000 rows "
     "that applies when no max_work_units is set. Add a LIMIT clause, or set an explicit max_work_units (per query: "
     "max_work_units=\u2026; per graph or session: set_default_max_work_units(\u2026)) to choose your own ceiling."},
};

// GoogleTest needs distinct names of letters, digits and underscores, so labels go through
// case_name and must stay different after it.
INSTANTIATE_TEST_SUITE_P(Charges, RowCharges, ::testing::ValuesIn(kCharges),
                         [](const auto& info) { return case_name(info.param.label); });

// The three calls share one executor and add to its state step by step, so their order matters.
// The argument list stays empty throughout, which keeps the missing `node_type` error as the
// answer whenever an entry check does not fire.
TEST(ReadDispatcher, TestsTheStatementBeforeReadingAnyArgument) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_handle;
  const auto items = all_columns("db.property_stats");
  executor::CypherExecutor ex;
  ex.graph = &graph;
  // Without the entry checks the missing arguments would be the answer.
  const auto unchecked = call_graph_procedure(ex, "db.property_stats", items, {});
  ASSERT_FALSE(unchecked.has_value());
  EXPECT_EQ(unchecked.error(), "db.property_stats() requires a `node_type` string param");

  // A non-zero flag means cancelled. The executor holds it through a shared pointer.
  auto cancel = std::make_shared<std::atomic<std::uint8_t>>(1);
  ex.deadline.cancel_flag = cancel;
  const auto cancelled = call_graph_procedure(ex, "db.property_stats", items, {});
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), executor::kQueryCancelledText);

  // A passed deadline is reported before the cancel flag.
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // The cancel flag is still 1 at this point, so both conditions hold and the answer shows which
  // one wins.
  const auto late = call_graph_procedure(ex, "db.property_stats", items, {});
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), executor::kQueryTimedOutText);
}

// The refusal depends on the procedure and not on its prefix: `db.cdc.current` in the routing
// table below gets through to its own answer on the same read path.
TEST(ReadDispatcher, RefusesAWriteProcedureOfTheChangeCaptureFamily) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_handle;
  executor::CypherExecutor ex;
  ex.graph = &graph;
  const auto refused = call_graph_procedure(ex, "db.cdc.disable", all_columns("db.cdc.disable"), {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "Procedure 'db.cdc.disable' changes graph state and cannot run on the read path. Run it as its own "
            "statement on a writable graph \u2014 a read-only transaction or a read-only graph cannot execute it.");
}

// The limit is tried on two different procedures, with the graph's three labels giving the exact
// boundary: a budget of 3 lets them through and 2 does not.
TEST(ReadDispatcher, ChargesTheRowsOfEveryFamily) {
  const dir_graph::SharedGraph graph_handle = statement::testing::shared_code_graph();
  const DirGraph& graph = *graph_handle;
  statement::ExecuteOptions options;
  options.max_work_units = 3;
  EXPECT_EQ(answer(graph, "CALL db.labels()", options), (std::vector<std::string>{S("Class"), S("File"), S("Function")}));
  options.max_work_units = 2;
  EXPECT_EQ(answer(graph, "CALL db.labels()", options),
            std::vector<std::string>{execution_error(
                "Query produced 3 work units while executing CALL db.labels, exceeding the max_work_units budget of "
                "2. Add a LIMIT clause or raise max_work_units.")});
  // The budget of 2 set above still applies.
  EXPECT_EQ(answer(graph, "CALL refresh_stats() YIELD count", options),
            std::vector<std::string>{execution_error(
                "Query produced 4 work units while executing CALL refresh_stats, exceeding the max_work_units budget "
                "of 2. Add a LIMIT clause or raise max_work_units.")});
}

struct RoutingCase {
  std::string label;
  std::string text;
  // The whole answer in order, or the single "error: ..." line of a failed statement.
  std::vector<std::string> rows;
};

void PrintTo(const RoutingCase& c, std::ostream* out) { *out << c.text; }

class Routing : public statement::testing::SharedCodeGraphTest<RoutingCase> {};

// Rows are compared in order, so a case without ORDER BY also pins the order in which the
// procedure yields.
TEST_P(Routing, ReachesTheFamilyOrItsRefusal) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

// Cases are told apart by an answer typical of the procedure meant, which may be its own refusal:
// the outline error about 'nowhere' proves the call arrived there. Names match in upper case and
// with the `tessel.` prefix. A call runs once per input row, so two unwound numbers times three
// labels give six rows, while a MATCH that finds nothing gives none and no error.
const std::vector<RoutingCase> kRouting = {
    {"upper case reaches the schema procedures", "CALL DB.LABELS()", {S("Class"), S("File"), S("Function")}},
    {"prefixed name", "CALL tessel.db.relationshipTypes()", {S("CALLS"), S("DEFINES"), S("HAS_METHOD"), S("IMPORTS")}},
    {"a procedure per input row", "UNWIND [1, 2] AS i CALL db.labels() YIELD label RETURN i, label ORDER BY i, label",
     {I(1) + " | " + S("Class"), I(1) + " | " + S("File"), I(1) + " | " + S("Function"), I(2) + " | " + S("Class"),
      I(2) + " | " + S("File"), I(2) + " | " + S("Function")}},
    {"no input row, no call", "MATCH (n:Nope) CALL db.labels() YIELD label RETURN label", {}},
    {"arguments are evaluated against the row",
     "UNWIND ['title', 'lines'] AS p CALL db.property_stats({node_type: 'Function', property: p}) "
     "YIELD value_count, distinct_count RETURN p, value_count, distinct_count",
     {S("title") + " | " + I(9) + " | " + I(9), S("lines") + " | " + I(9) + " | " + I(7)}},
    {"community detection reaches its algorithm", "CALL louvain_communities() YIELD community "
     "RETURN count(DISTINCT community) > 0",
     {"Boolean(true)"}},
    {"an algorithm alias reaches its algorithm", "CALL coreness() YIELD node, coreness RETURN node.name, coreness "
     "ORDER BY coreness DESC, node.name LIMIT 2",
     {S("Widget") + " | " + I(2), S("a.py") + " | " + I(2)}},
    {"the outline projection reaches its own refusal", "CALL outline({root: 'nowhere', edge: 'DEFINES'})",
     {execution_error("CALL outline: no node with id nowhere")}},
    {"structural rules reach the rule procedures", "CALL orphan_node({type: 'Function'}) YIELD node RETURN node.name",
     {S("lonely")}},
    {"change-capture cursors need capture switched on", "CALL db.cdc.current()",
     {execution_error("db.cdc.current: change data capture is not enabled on this graph. Start it with CALL "
                      "db.cdc.enable() \u2014 the log is opt-in runtime state, so nothing was recorded before it "
                      "was enabled.")}},
    {"clustering reaches its own refusal", "MATCH (n) CALL cluster() YIELD node RETURN node",
     {execution_error("No nodes have spatial data. Either configure spatial fields with set_spatial_config() or "
                      "provide explicit 'properties' parameter.")}},
    {"relationship text-index listings reach the text-index procedures", "CALL db.relationship_text_index.list()", {}},
    {"node text-index listings reach the text-index procedures", "CALL db.node_text_index.list()", {}},
    {"embedding listings reach the embedding procedures", "CALL db.node_embeddings.list()", {}},
};

INSTANTIATE_TEST_SUITE_P(Statements, Routing, ::testing::ValuesIn(kRouting),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
