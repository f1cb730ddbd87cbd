#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"
#include "support/disk_write_differential.hpp"
#include "write_test_support.hpp"

// Random writing statements that fail part way must leave no trace: the graph after the refusal equals, record
// by record and index by index, the graph before it. Each round then runs the same statement without the
// refusal, so the graph the next round starts from carries vacant slots, reused slots and moved index entries.
namespace tessel::graph::languages::cypher::write {
namespace {

using datatypes::Value;
using statement::ExecuteOptions;
using testing::run;

// P nodes carry a node key on `k` (unique and required) with an equality index on it, a range index on `v`
// and a composite index on (name, v); Q nodes carry nothing. Edges of three types join them.
dir_graph::DirGraph indexed_p_and_q_graph() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  for (int i = 1; i <= 6; ++i) {
    const std::string label = i % 2 == 0 ? ":P:Tagged" : ":P";
    run(graph, "CREATE (" + label + " {id: " + std::to_string(i) + ", k: " + std::to_string(i) + ", name: 'p" +
                   std::to_string(i) + "', v: " + std::to_string(i % 3) + "})");
    run(graph, "CREATE (:Q {id: " + std::to_string(100 + i) + ", v: " + std::to_string(i) + "})");
  }
  run(graph, "MATCH (a:P), (b:P) WHERE a.id + 1 = b.id CREATE (a)-[:KNOWS {w: a.id}]->(b)");
  run(graph, "MATCH (a:P), (b:Q) WHERE a.id + 100 = b.id CREATE (a)-[:OWNS {w: 1}]->(b)");
  run(graph, "MATCH (a:Q), (b:Q) WHERE a.id + 2 = b.id CREATE (a)-[:LINKS]->(b)");
  EXPECT_TRUE(dir_graph::create_single_property_index(graph, "P", "k").has_value());
  dir_graph::create_range_index(graph, "P", "v");
  const std::vector<std::string> composite{"name", "v"};
  dir_graph::create_composite_index(graph, "P", composite);
  const std::vector<std::string> key{"k"};
  EXPECT_TRUE(schema::install_unique_index(graph, "P", key).has_value());
  schema::declare_schema_required(graph, "P", "k");
  return graph;
}

// One index's entries as lines "key -> nodes"; the nodes in list order (rollback restores positions), the
// lines sorted, since the index's own iteration order is no part of its content.
template <typename Entries, typename KeyText>
std::string index_entries(const Entries& entries, KeyText key_text) {
  std::vector<std::string> lines;
  for (const auto& [key, nodes] : entries) {
    std::string line = key_text(*key) + " ->";
    for (const auto node : *nodes) line += " n" + std::to_string(node);
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += "  " + line + "\n";
  return out;
}

std::string values_text(const std::vector<Value>& values) {
  std::string out;
  for (const Value& v : values) out += datatypes::value_debug(v) + ",";
  return out;
}

// Everything a statement can change: the storage (nodes with ids, titles and properties, edges with their
// properties, both chains of every node), the type lists and secondary labels, every equality, range,
// composite and uniqueness index entry, what a lookup by id of each type answers for every id used, and the
// automatic-id floor.
std::string full_dump(const dir_graph::DirGraph& graph, const std::string& ids_used) {
  std::string out = storage::testing::graph_picture(graph_backend(graph)) + "\n";
  for (const auto& [type, node] : dir_graph::graph_nodes_by_type(graph)) {
    out += std::string(type) + " n" + std::to_string(node) + " labels";
    for (const std::string& label : secondary_label_names(graph, node)) out += " " + label;
    out += "\n";
  }
  for (const auto& [key, index] : dir_graph::graph_property_indices(graph)) {
    out += "equality " + key.node_type + "." + key.property + "\n" +
           index_entries(index.entries(), [](const Value& v) { return datatypes::value_debug(v); });
  }
  for (const auto& [key, index] : dir_graph::graph_range_indices(graph)) {
    out += "range " + key.node_type + "." + key.property + "\n" +
           index_entries(index.range(dir_graph::RangeBound::unbounded(), dir_graph::RangeBound::unbounded()), [](const Value& v) { return datatypes::value_debug(v); });
  }
  for (const auto& [key, index] : dir_graph::graph_composite_indices(graph)) {
    out += "composite " + key.node_type + "\n" + index_entries(index.entries(), values_text);
  }
  std::vector<std::string> owners;
  for (const auto& [key, index] : dir_graph::graph_unique_indices(graph))
    for (const auto& [values, node] : index) owners.push_back(key.node_type + " " + values_text(values) + " n" +
                                                              std::to_string(node));
  std::sort(owners.begin(), owners.end());
  for (const std::string& owner : owners) out += "unique " + owner + "\n";
  for (const char* type : {"P", "Q", "Extra"}) {
    const auto found = statement::execute_read(graph,
                                               "UNWIND " + ids_used + " AS i MATCH (n:" +
                                                   type + " {id: i}) RETURN i, labels(n), n.k, n.name, n.v",
                                               ExecuteOptions{});
    if (!found.has_value()) return out + "lookup by id failed: " + found.error().message();
    for (const auto& row : found->rows) {
      out += std::string("id of ") + type + ":";
      for (const Value& cell : row) out += " " + datatypes::value_debug(cell);
      out += "\n";
    }
  }
  out += "next id " + std::to_string(graph_automatic_id_floor(graph));
  return out;
}

// Builds statements out of write clauses that succeed on their own, each closed by an aggregation so that the
// next clause runs exactly once whatever the previous one matched. Fresh ids and keys come from counters, so
// a clause never clashes by chance; only the injected refusal does.
class StatementMaker {
 public:
  explicit StatementMaker(std::uint64_t seed) : rng_(seed) {}

  // Every id a statement may have given a node, as a Cypher list.
  std::string ids_used() const {
    std::string out = "[1, 2, 3, 4, 5, 6, 101, 102, 103, 104, 105, 106";
    for (std::int64_t n = kFirstFreshId; n < next_id_; ++n) out += ", " + fresh_id_text(n);
    return out + "]";
  }

  std::string clause() {
    const std::string p = std::to_string(pick(1, 6));
    const std::string q = std::to_string(pick(101, 106));
    const int chosen = pick(0, 2);
    const std::string any = chosen == 0   ? std::to_string(pick(1, 6))
                            : chosen == 1 ? std::to_string(pick(101, 106))
                                          : fresh_id_text(pick(kFirstFreshId, static_cast<int>(next_id_)));
    const std::string r = std::to_string(pick(-5, 50));
    switch (pick(0, 13)) {
      case 0: return "CREATE (:P {id: " + fresh_id() + ", k: " + fresh_key() + ", name: 'c', v: " + r + "})";
      case 1: return "CREATE (:Q {id: " + fresh_id() + "})-[:LINKS {w: " + r + "}]->(:Q {id: " + fresh_id() + "})";
      case 2: return "MATCH (n:P {id: " + p + "}) SET n.name = 's" + r + "', n.v = " + r;
      case 3: return "MATCH (n {id: " + any + "}) SET n:Extra, n.extra = " + r;
      case 4: return "MATCH (n:P {id: " + p + "}) REMOVE n:Tagged, n.name, n.v";
      case 5: return "MATCH ()-[e:KNOWS]->() SET e.w = coalesce(e.w, 0) + " + r;
      case 6: return "MATCH ()-[e:OWNS]->() REMOVE e.w";
      case 7: return "MATCH (n {id: " + any + "}) DETACH DELETE n";
      case 8: return "MATCH (n:Q) WHERE n.id % 2 = " + std::to_string(pick(0, 1)) + " DETACH DELETE n";
      case 9:
        return "MERGE (n:P {k: " + (pick(0, 1) == 0 ? p : fresh_key()) + "}) ON CREATE SET n.name = 'm', n.v = " + r +
               " ON MATCH SET n.name = 'mm" + r + "'";
      case 10: return "FOREACH (x IN [" + fresh_id() + ", " + fresh_id() + "] | CREATE (:Q {id: x, v: size(x)}))";
      case 11:
        return "MATCH (a {id: " + any + "}), (b:Q {id: " + q + "}) CREATE (a)-[:OWNS {w: " + r + "}]->(b)";
      case 12: return "MATCH (n:P {id: " + p + "}) SET n.k = " + fresh_key();
      default: return "MATCH ()-[e:LINKS]->() DELETE e";
    }
  }

  // A clause that is always refused: a P node without its required key, or two P nodes sharing a new key.
  std::string refusal() {
    if (pick(0, 1) == 0) return "CREATE (:P {id: " + fresh_id() + ", name: 'nokey'})";
    const std::string k = fresh_key();
    return "CREATE (:P {id: " + fresh_id() + ", k: " + k + "}), (:P {id: " + fresh_id() + ", k: " + k + "})";
  }

  // The same refusal reached by UNWIND streaming its items into a closing CREATE: the first item's node is
  // written before the second item is refused for sharing its key.
  std::string streamed_refusal() {
    const std::string k = fresh_key();
    return "UNWIND [[" + fresh_id() + ", " + k + "], [" + fresh_id() + ", " + k + "]] AS row "
           "CREATE (:P {id: row[0], k: row[1], name: 'streamed'})";
  }

  // Writes more than one unit of mutation work: two nodes, one relationship and their properties.
  std::string two_node_create() {
    return "CREATE (:Q {id: " + fresh_id() + "})-[:LINKS]->(:Q {id: " + fresh_id() + "})";
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  // Fresh ids are texts: the automatic ids that nodes created without one receive follow the largest integer id,
  // so fresh integer ids could meet them.
  static constexpr int kFirstFreshId = 107;
  static std::string fresh_id_text(std::int64_t n) { return "'f" + std::to_string(n) + "'"; }
  std::string fresh_id() { return fresh_id_text(next_id_++); }
  std::string fresh_key() { return std::to_string(next_key_++); }

  std::mt19937_64 rng_;
  std::int64_t next_id_ = kFirstFreshId;
  std::int64_t next_key_ = 1000;
};

std::string joined(const std::vector<std::string>& clauses) {
  std::string out;
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    if (i > 0) out += " WITH count(*) AS c" + std::to_string(i) + " ";
    out += clauses[i];
  }
  return out;
}

// One round: write clauses that go through together, and the same clauses made into a statement that is
// refused.
struct Round {
  std::vector<std::string> clauses;
  std::vector<std::string> refused;
  ExecuteOptions options;  // of the refused statement
};

Round next_round(StatementMaker& maker) {
  Round out;
  const int count = maker.pick(1, 5);
  for (int i = 0; i < count; ++i) out.clauses.push_back(maker.clause());
  // The refusal comes after at least one write and may be followed by clauses that never run; or it ends
  // the statement as a streamed UNWIND into CREATE; or the statement runs past a work budget of one unit.
  out.refused = out.clauses;
  switch (maker.pick(0, 3)) {
    case 0:
    case 1: out.refused.insert(out.refused.begin() + maker.pick(1, count), maker.refusal()); break;
    case 2: out.refused.push_back(maker.streamed_refusal()); break;
    default:
      out.refused.push_back(maker.two_node_create());
      out.options.max_work_units = 1;
  }
  return out;
}

class RollbackOfRandomStatements : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(RollbackOfRandomStatements, LeavesTheGraphEqualToItsStateBefore) {
  dir_graph::DirGraph graph = indexed_p_and_q_graph();
  StatementMaker maker(GetParam());
  constexpr int kRounds = 60;
  int rounds_that_wrote = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Round made = next_round(maker);
    const std::vector<std::string>& clauses = made.clauses;
    const std::vector<std::string>& refused = made.refused;

    const std::string before = full_dump(graph, maker.ids_used());
    const auto result = execute_mut(graph, joined(refused), made.options);
    ASSERT_FALSE(result.has_value()) << "round " << round << " was meant to be refused: " << joined(refused);
    ASSERT_EQ(result.error().get_if<error::variant::Internal>(), nullptr) << result.error().message();
    ASSERT_EQ(full_dump(graph, maker.ids_used()), before) << "round " << round << ": " << joined(refused);

    // The same writes without the refusal go through; the graph moves on to the next round's state.
    ASSERT_NO_FATAL_FAILURE(run(graph, joined(clauses))) << "round " << round;
    if (full_dump(graph, maker.ids_used()) != before) ++rounds_that_wrote;
  }
  // Most rounds changed the graph, so most refusals had something to undo (some only match what is gone).
  EXPECT_GT(rounds_that_wrote, kRounds / 2);
}

// The same rounds on a disk root beside the graph in memory: each refusal and each write answers alike and
// leaves the two graphs alike, and the root saved and opened again at the end holds the same graph.
TEST_P(RollbackOfRandomStatements, AnswerAndLeaveTheGraphAlikeOnADiskRoot) {
  tessel::testing::DiskWriteDifferential both(indexed_p_and_q_graph());
  StatementMaker maker(GetParam());
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Round made = next_round(maker);
    both.run(joined(made.refused), made.options);
    both.run(joined(made.clauses));
  }
  both.reopen();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RollbackOfRandomStatements, ::testing::Values(1u, 7u, 42u, 2024u, 99991u),
                         [](const auto& info) { return "seed_" + std::to_string(info.param); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
