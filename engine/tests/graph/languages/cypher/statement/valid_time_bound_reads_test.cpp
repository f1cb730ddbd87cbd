#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "code_graph_fixture.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/scoped_env.hpp"
#include "support/valid_time_declarations.hpp"

// The row test and the endpoint index read a node's declared bounds by key when the bound's name is the
// stored property of that name, and by name when an id or title alias or a virtual name stands for it; both
// ways must hide exactly the nodes the bounds say, with the index and without it.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {
namespace bound_read_cases {

using datatypes::DataFrame;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using tessel::testing::declare_node_valid_time;
using tessel::testing::run_write;

// Fn is loaded by batch with `key` as its id and `opens` as its title, so both names are aliases of the
// type; its nodes open on the date their title gives. Doc has ordinary stored bounds, on the same graph
// (which therefore has aliases). Mid-2020: Fn a and c are open, b opens in 2030; Doc x is open, y closed in
// 2019, z has no bounds.
DirGraph aliased_graph() {
  DirGraph graph = DirGraph::new_empty();
  auto frame = DataFrame::from_rows({"key", "opens", "vt"},
                                    {{Value::string("a"), Value::string("2010-01-01"), Value::null()},
                                     {Value::string("b"), Value::string("2030-01-01"), Value::null()},
                                     {Value::string("c"), Value::string("2015-01-01"), Value::null()}});
  if (!frame) throw std::runtime_error(frame.error());
  auto added = mutation::add_nodes_batch(graph, std::move(*frame), "Fn", "key", "opens", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  run_write(graph,
            "CREATE (:Doc {id: 'x', vf: date('2010-01-01')}), (:Doc {id: 'y', vf: date('2010-01-01'), vt: "
            "date('2019-01-01')}), (:Doc {id: 'z'}), (:Tag {id: 't', name: '2030-01-01', vf: date('2000-01-01')})");
  declare_node_valid_time(graph, "Fn",
                          TemporalConfig{"opens", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  declare_node_valid_time(graph, "Doc",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  // `name` is a virtual name for the title, yet Tag stores a property of that name: the stored one wins.
  declare_node_valid_time(graph, "Tag",
                          TemporalConfig{"name", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  return graph;
}

std::vector<std::string> first_cells(const DirGraph& graph, const std::string& statement) {
  auto result = execute_read(graph, statement, ExecuteOptions{});
  if (!result) throw std::runtime_error(result.error().message());
  std::vector<std::string> cells;
  for (const auto& row : result->rows) cells.push_back(datatypes::value_to_text(row.front()));
  return cells;
}

struct BoundReadCase {
  std::string label;
  std::string statement;
  std::vector<std::string> rows;
};

void PrintTo(const BoundReadCase& c, std::ostream* out) { *out << c.label; }

class BoundReads : public ::testing::TestWithParam<std::tuple<BoundReadCase, bool>> {};

TEST_P(BoundReads, HideWhatTheBoundsSay) {
  const auto& [c, with_index] = GetParam();
  // A cap of 0 declines every endpoint index, so each node's bounds are read by the row test.
  const tessel::testing::ScopedEnv cap("TESSEL_TEMPORAL_INDEX_MAX_BYTES", with_index ? nullptr : "0");
  const DirGraph graph = aliased_graph();
  EXPECT_EQ(first_cells(graph, c.statement), c.rows);
}

TEST_P(BoundReads, HideWhatTheBoundsSayOnAReopenedDiskRoot) {
  const auto& [c, with_index] = GetParam();
  const tessel::testing::ScopedEnv cap("TESSEL_TEMPORAL_INDEX_MAX_BYTES", with_index ? nullptr : "0");
  const tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(aliased_graph());
  EXPECT_EQ(first_cells(*disk.graph, c.statement), c.rows);
}

const std::string kAsOf = "FOR VALID_TIME AS OF date('2020-06-01') ";

INSTANTIATE_TEST_SUITE_P(
    AliasedAndStored, BoundReads,
    ::testing::Combine(
        ::testing::Values(
            BoundReadCase{"title_alias_bound", kAsOf + "MATCH (f:Fn) RETURN f.key ORDER BY f.key", {"a", "c"}},
            BoundReadCase{"title_alias_count", kAsOf + "MATCH (f:Fn) RETURN count(f)", {"2"}},
            BoundReadCase{"stored_bound", kAsOf + "MATCH (d:Doc) RETURN d.id ORDER BY d.id", {"x", "z"}},
            BoundReadCase{"stored_count", kAsOf + "MATCH (d:Doc) RETURN count(d)", {"2"}},
            BoundReadCase{"stored_over_virtual_name", kAsOf + "MATCH (t:Tag) RETURN count(t)", {"0"}},
            BoundReadCase{"every_node", kAsOf + "MATCH (n) RETURN count(n)", {"4"}}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::get<0>(info.param).label + (std::get<1>(info.param) ? "_indexed" : "_row_by_row");
    });

}  // namespace bound_read_cases
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
