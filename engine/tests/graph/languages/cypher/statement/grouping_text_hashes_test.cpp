#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/column_store/column_store.hpp"

// The top groups by a text property take each node's text hash from the hashes its type's store keeps per
// column. After any write or a rolled-back statement the fused plan must still give the rows of the
// clause-by-clause plan: a kept hash that outlived the text it was taken from would group the node under its
// old name.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

constexpr const char* kTopNames =
    "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.qualified_name AS name, count(c) AS n ORDER BY n DESC LIMIT 3";

// Names a, b, c, d, a, e on fn:0..fn:5 with 1, 5, 4, 3, 1, 2 callers (from the Caller nodes): the top groups
// are b 5, c 4, d 3, with a 2 and e 2 behind them.
DirGraph named_callees() {
  DirGraph graph = DirGraph::new_empty();
  const std::vector<std::string> names{"a", "b", "c", "d", "a", "e"};
  std::vector<std::vector<Value>> functions;
  for (std::size_t i = 0; i < names.size(); ++i)
    functions.push_back({Value::string("fn:" + std::to_string(i)), Value::string("f"), Value::string(names[i])});
  // The grouped text is a stored property of its own, not the node's title field.
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "label", "qualified_name"}, std::move(functions)),
                                         "Function", "id", "label", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  std::vector<std::vector<Value>> callers;
  for (std::size_t i = 0; i < 5; ++i)
    callers.push_back({Value::string("c:" + std::to_string(i)), Value::string("caller")});
  auto added_callers = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, std::move(callers)), "Caller",
                                                 "id", "name", std::nullopt);
  if (!added_callers) throw std::runtime_error(added_callers.error());
  const std::vector<std::size_t> callers_of{1, 5, 4, 3, 1, 2};
  for (std::size_t f = 0; f < callers_of.size(); ++f)
    for (std::size_t c = 0; c < callers_of[f]; ++c)
      add_edge(graph, node_of(graph, "Caller", "c:" + std::to_string(c)),
               node_of(graph, "Function", "fn:" + std::to_string(f)), "CALLS");
  return graph;
}

std::size_t kept_column_hashes(DirGraph& graph) {
  const auto store = storage::storage_column_store(graph_backend(graph), graph_intern(graph, "Function"));
  return store == nullptr || store->text_hashes == nullptr ? 0 : store->text_hashes->size();
}

PlanRun top_names(const DirGraph& graph, bool fusions_off) {
  return run_plan_rows(graph, plan_of(graph, kTopNames, fusions_off), kNoParams);
}

struct WriteCase {
  std::string label;
  std::string statement;
  bool fails = false;  // the statement fails and is rolled back
  std::vector<std::string> rows;  // the top groups after it
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.statement; }

class KeptTextHashesAfterWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(KeptTextHashesAfterWrites, TopGroupsFollowTheWrite) {
  const WriteCase& c = GetParam();
  DirGraph graph = named_callees();
  const PlanRun before = top_names(graph, false);
  ASSERT_EQ(before.error, "");
  EXPECT_EQ(before.rows, (std::vector<std::string>{cells({S("b"), I(5)}), cells({S("c"), I(4)}),
                                                   cells({S("d"), I(3)})}));
  // The fused run kept the hashes of the name column, so the run after the write meets them.
  ASSERT_GT(kept_column_hashes(graph), 0u);

  const auto written = write::execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_EQ(written.has_value(), !c.fails) << (written ? "" : written.error().message());

  const PlanRun fused = top_names(graph, false);
  expect_same_rows(top_names(graph, true), fused, true);
  EXPECT_EQ(fused.rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, KeptTextHashesAfterWrites,
    ::testing::Values(
        WriteCase{"set_text", "MATCH (f:Function {id: 'fn:1'}) SET f.qualified_name = 'c'", false,
                  {cells({S("c"), I(9)}), cells({S("d"), I(3)}), cells({S("a"), I(2)})}},
        WriteCase{"remove", "MATCH (f:Function {id: 'fn:1'}) REMOVE f.qualified_name", false,
                  {cells({"Null", I(5)}), cells({S("c"), I(4)}), cells({S("d"), I(3)})}},
        WriteCase{"set_number", "MATCH (f:Function {id: 'fn:2'}) SET f.qualified_name = 7", false,
                  {cells({S("b"), I(5)}), cells({I(7), I(4)}), cells({S("d"), I(3)})}},
        WriteCase{"delete", "MATCH (f:Function {id: 'fn:3'}) DETACH DELETE f", false,
                  {cells({S("b"), I(5)}), cells({S("c"), I(4)}), cells({S("a"), I(2)})}},
        WriteCase{"create",
                  "MATCH (a:Caller {id: 'c:0'}), (b:Caller {id: 'c:1'}) "
                  "CREATE (a)-[:CALLS]->(:Function {id: 'fn:new', qualified_name: 'd'})<-[:CALLS]-(b)",
                  false, {cells({S("b"), I(5)}), cells({S("d"), I(5)}), cells({S("c"), I(4)})}},
        WriteCase{"rolled_back", "MATCH (f:Function {id: 'fn:1'}) SET f.qualified_name = 'c' WITH f RETURN 1 / 0 AS x", true,
                  {cells({S("b"), I(5)}), cells({S("c"), I(4)}), cells({S("d"), I(3)})}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.label; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
