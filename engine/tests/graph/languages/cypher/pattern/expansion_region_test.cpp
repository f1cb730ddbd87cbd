#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "item_graph_fixture.hpp"

#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_writes.hpp"

// Pattern expansion from more than 8,191 start nodes runs one start per item on the query pool. Its rows
// must be those of the expansion on the calling thread, which the same statement gives over fewer starts.
namespace tessel::graph::languages::cypher::pattern::testing {
namespace {

using cypher::testing::case_name;

constexpr std::size_t kNodes = 9'000;

// `kNodes` Item nodes (id "n<i>", half 0 for the first half and 1 for the rest), each with NEXT edges to
// nodes i + 1 and 7i (mod kNodes), and a LINK edge to node i + 2 on the even ones.
dir_graph::SharedGraph linked_items() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> rows;
  rows.reserve(kNodes);
  for (std::size_t i = 0; i < kNodes; ++i) {
    rows.push_back({Value::string("n" + std::to_string(i)), Value::string("item" + std::to_string(i)),
                    Value::int64(i < kNodes / 2 ? 0 : 1)});
  }
  auto frame = datatypes::DataFrame::from_rows({"id", "name", "half"}, std::move(rows));
  if (!frame) throw std::runtime_error(frame.error());
  auto added = mutation::add_nodes_batch(graph, std::move(*frame), "Item", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  const std::vector<NodeIndex> nodes = nodes_of(graph, "Item");
  const auto link = [&](std::size_t from, std::size_t to, std::string_view type) {
    storage::EdgeRecord record;
    record.connection_type = graph_intern(graph, type);
    storage::storage_add_edge(graph_backend_for_write(graph), nodes[from], nodes[to % kNodes], std::move(record));
  };
  for (std::size_t i = 0; i < kNodes; ++i) {
    link(i, i + 1, "NEXT");
    link(i, 7 * i, "NEXT");
    if (i % 2 == 0) link(i, i + 2, "LINK");
  }
  return graph_handle;
}

const DirGraph& graph() {
  static const dir_graph::SharedGraph built = linked_items();
  return *built;
}

std::vector<std::string> rows_of(const std::string& text) { return statement_row_texts(graph(), text); }

struct ExpansionCase {
  std::string label;
  std::string pattern;  // the MATCH pattern, its start node named a
  std::string returns;
};

void PrintTo(const ExpansionCase& c, std::ostream* out) { *out << c.pattern; }

class ExpansionOnThePool : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(ExpansionOnThePool, GivesTheRowsOfTheTwoHalvesInOrder) {
  const ExpansionCase& c = GetParam();
  const std::string whole = "MATCH " + c.pattern + " RETURN " + c.returns;
  const auto half = [&](int h) {
    return rows_of("MATCH " + c.pattern + " WHERE a.half = " + std::to_string(h) + " RETURN " + c.returns);
  };
  std::vector<std::string> expected = half(0);
  const std::vector<std::string> second = half(1);
  expected.insert(expected.end(), second.begin(), second.end());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(rows_of(whole), expected);
}

const std::vector<ExpansionCase> kExpansions = {
    {"one hop", "(a:Item)-[:NEXT]->(b)", "a.id, b.id"},
    {"two hops", "(a:Item)-[:NEXT]->(b)-[:NEXT]->(c)", "a.id, b.id, c.id"},
    {"hop then a sparser hop", "(a:Item)-[:NEXT]->(b)-[:LINK]->(c)", "a.id, c.id"},
    {"relationship variable", "(a:Item)-[r:NEXT|LINK]->(b)", "a.id, r, b.id"},
    {"incoming", "(a:Item)<-[:NEXT]-(b)", "a.id, b.id"},
};

INSTANTIATE_TEST_SUITE_P(Patterns, ExpansionOnThePool, ::testing::ValuesIn(kExpansions),
                         [](const auto& info) { return case_name(info.param.label); });

TEST(ExpansionOnThePool, KeepsTheBudgetOverTheMatchesOfAllStarts) {
  statement::ExecuteOptions options;
  // Every start has two matches, so no start alone comes near the budget; all of them together pass it.
  options.max_work_units = 12'000;
  auto result = test_engine().query(graph(), "MATCH (a:Item)-[:NEXT]->(b) RETURN a.id, b.id", options);
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().message().find("exceeding the max_work_units budget of 12000"), std::string::npos)
      << result.error().message();
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern::testing
