/*
 * Compares edge counts on a mapped graph with those of the same graph held in memory, and checks
 * when the mapped graph's caches are dropped. chain_graph builds one small fixture, mapped_copy
 * turns a copy of it into mapped mode, and the tests either ask both graphs the same question or
 * check the mapped one against counts read off the fixture. The last two tests write through the
 * backend, see the cache become empty and then ask again. Node numbers rely on the order of the
 * adds in chain_graph: a is 0, b 1, c 2, the removed node 3 and d 4.
 */
#include "graph/storage/mapped_graph.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/storage_mode.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace mapped_graph_counts {

using datatypes::Value;
using testing::kFile;
using testing::kFunction;
using testing::kName;

// The keys are hashed from the names without an interner, because the graph only has to compare
// them and no test here turns one back into text.
const InternedKey kT = InternedKey::from_name("T");
const InternedKey kU = InternedKey::from_name("U");
// On no edge of the fixture, so a filter with this type must count 0 in both graphs.
const InternedKey kAbsent = InternedKey::from_name("NEVER_USED");

// Leaves the id and title Null, so the name property is the node's only text and the string index
// tests have to read it from there.
NodeRecord named(InternedKey type, const char* name) {
  PropertyMap properties;
  properties.emplace(kName, Value::string(name));
  return NodeRecord{Value::null(), Value::null(), type, std::move(properties)};
}

// Parallel edges, a self-loop, edges of two types, a removed edge (its slot left vacant) and a removed node, so
// that a count reading the wrong side, the wrong type or a stale slot differs from the chain walk.
GraphBackend chain_graph() {
  GraphBackend backend;
  const NodeIndex a = storage_add_node(backend, named(kFunction, "a"));
  const NodeIndex b = storage_add_node(backend, named(kFunction, "b"));
  const NodeIndex c = storage_add_node(backend, named(kFile, "c"));
  const NodeIndex gone = storage_add_node(backend, named(kFile, "gone"));
  const NodeIndex d = storage_add_node(backend, named(kFile, "d"));
  storage_add_edge(backend, a, b, EdgeRecord{{}, kT});
  storage_add_edge(backend, a, b, EdgeRecord{{}, kT});
  // From a to c there is a T edge that is removed below and a U edge that stays. The count of T
  // edges from a to File peers is therefore 0; a count that ignored the type or read the vacated
  // slot would give 1 or more.
  const EdgeIndex removed = storage_add_edge(backend, a, c, EdgeRecord{{}, kT});
  storage_add_edge(backend, a, c, EdgeRecord{{}, kU});
  storage_add_edge(backend, a, a, EdgeRecord{{}, kT});
  storage_add_edge(backend, c, a, EdgeRecord{{}, kT});
  storage_add_edge(backend, b, d, EdgeRecord{{}, kT});
  storage_add_edge(backend, gone, a, EdgeRecord{{}, kT});
  storage_add_edge(backend, d, c, EdgeRecord{{}, kU});
  // Both removals come after all the adds, so no later add takes over the vacated slots. Removing
  // gone also takes away its edge to a, which leaves a with two incoming T edges: the self-loop
  // and the one from c.
  storage_remove_edge(backend, removed);
  storage_remove_node(backend, gone);
  return backend;
}

GraphBackend mapped_copy(const GraphBackend& memory) {
  // Converts its own copy, so the caller can keep the in-memory graph for comparison. The checks
  // are EXPECT because GoogleTest's ASSERT macros can only be used in functions that return void.
  GraphBackend mapped = memory;
  EXPECT_TRUE(storage_convert_mode(mapped, StorageMode::Mapped).has_value());
  EXPECT_NE(mapped.mapped(), nullptr);
  return mapped;
}

// Names a filter in a failure message: kT, kFile and true give "T, File peers, no self-loops". A
// peer type other than kFunction is printed as File, which holds as long as the tests filter by
// these two types alone.
std::string filter_text(const IncidentEdgeFilter& filter) {
  return std::string(filter.connection_type ? (*filter.connection_type == kT   ? "T"
                                               : *filter.connection_type == kU ? "U"
                                                                               : "absent type")
                                            : "any type") +
         (filter.peer_type ? (*filter.peer_type == kFunction ? ", Function peers" : ", File peers") : "") +
         (filter.leave_out_self_loops ? ", no self-loops" : "");
}

// Every node, both directions and every filter: the typed path through the per-type table counts what the
// chain walk of the same slots in memory counts.
TEST(MappedIncidentEdgeCount, EqualsTheChainCountOfTheGraphInMemory) {
  const GraphBackend memory = chain_graph();
  const GraphBackend mapped = mapped_copy(memory);
  // Four edge types (no filter, T, U and the unused one) times three peer types times two loop
  // settings give 24 filters. With six nodes and two directions that makes 288 comparisons.
  std::vector<IncidentEdgeFilter> filters;
  for (std::optional<InternedKey> type : {std::optional<InternedKey>(), std::optional(kT), std::optional(kU), std::optional(kAbsent)}) {
    for (std::optional<InternedKey> peer : {std::optional<InternedKey>(), std::optional(kFunction), std::optional(kFile)}) {
      for (bool no_loops : {false, true}) filters.push_back(IncidentEdgeFilter{type, peer, no_loops});
    }
  }
  std::uint64_t nonzero = 0;
  // The range takes in node 3, whose slot is vacant, and node 5, one past the last slot. Both
  // graphs must still return a count for them and not an error.
  for (NodeIndex node = 0; node < 6; ++node) {
    for (Direction direction : {Direction::Outgoing, Direction::Incoming}) {
      for (const IncidentEdgeFilter& filter : filters) {
        const auto want = storage_count_incident_edges(memory, node, direction, filter, std::nullopt);
        const auto got = storage_count_incident_edges(mapped, node, direction, filter, std::nullopt);
        ASSERT_TRUE(want && got);
        EXPECT_EQ(*got, *want) << "node " << node << (direction == Direction::Outgoing ? " out, " : " in, ")
                               << filter_text(filter);
        // Tallies the comparisons whose expected answer is not 0, since two graphs that answered 0
        // throughout would agree as well.
        nonzero += *want != 0 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(nonzero, 20u) << "the fixture must give most filters something to count";
}

// Counts read off the fixture: parallel edges count each, the removed edge not, the self-loop once per side.
TEST(MappedIncidentEdgeCount, CountsEachLiveEdgeOfTheTypeOnce) {
  const GraphBackend mapped = mapped_copy(chain_graph());
  // Calls the mapped function directly, without the storage_ call that serves both modes. The
  // result is dereferenced at once, so this suits only counts that must succeed, such as these
  // without a deadline.
  const auto count = [&](NodeIndex node, Direction direction, IncidentEdgeFilter filter) {
    return *mapped_graph_count_incident_edges(*mapped.mapped(), node, direction, filter, std::nullopt);
  };
  // Two T edges go from a to b and one is the self-loop, so 3; leaving out the loop gives 2.
  EXPECT_EQ(count(0, Direction::Outgoing, {kT, std::nullopt, false}), 3u);
  EXPECT_EQ(count(0, Direction::Outgoing, {kT, std::nullopt, true}), 2u);
  EXPECT_EQ(count(0, Direction::Incoming, {kT, std::nullopt, false}), 2u);
  EXPECT_EQ(count(0, Direction::Outgoing, {kT, kFile, false}), 0u);
  EXPECT_EQ(count(2, Direction::Outgoing, {kU, std::nullopt, false}), 0u) << "c has no outgoing U edge";
  // Two U edges end in c, one from a and one from d. Only a is a Function, so the count is 1.
  EXPECT_EQ(count(2, Direction::Incoming, {kU, kFunction, false}), 1u);
}

TEST(MappedIncidentEdgeCount, APassedDeadlineStopsEvenASingleEdgeCount) {
  const GraphBackend mapped = mapped_copy(chain_graph());
  // Already a second old when the count starts, so the outcome does not depend on the speed of the
  // machine.
  const Deadline past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // b has a single outgoing edge, the T edge to d. The typed and the unfiltered count must both
  // notice the deadline for that one step, not only after some number of edges.
  for (const IncidentEdgeFilter& filter : {IncidentEdgeFilter{kT, std::nullopt, false}, IncidentEdgeFilter{}}) {
    const auto counted = mapped_graph_count_incident_edges(*mapped.mapped(), 1, Direction::Outgoing, filter, past);
    ASSERT_FALSE(counted.has_value()) << filter_text(filter);
    EXPECT_EQ(counted.error().text(), "Query timed out");
  }
  // Nothing to step through: no clock is read.
  EXPECT_EQ(*mapped_graph_count_incident_edges(*mapped.mapped(), 3, Direction::Outgoing, {kT, std::nullopt, false}, past), 0u);
}

TEST(MappedPeerCountTable, IsCachedUntilTheEdgesChangeAndAHeldTableKeepsItsCounts) {
  GraphBackend mapped = mapped_copy(chain_graph());
  const auto first = mapped_graph_peer_counts(*mapped.mapped(), kT);
  // The same pointer proves that the second call returned the cached table and not an equal new
  // one.
  EXPECT_EQ(mapped_graph_peer_counts(*mapped.mapped(), kT).get(), first.get());
  // For one edge type, target_counts holds the edges arriving at a node and source_counts those
  // leaving it: two T edges end in b, and three start at a, its self-loop included.
  EXPECT_EQ(first->target_counts.at(1), 2u);
  EXPECT_EQ(first->source_counts.at(0), 3u);
  storage_add_edge(mapped, 0, 1, EdgeRecord{{}, kT});
  // The write itself drops the table, before any new lookup. The pointer in first still owns the
  // old table, which goes on saying 2 for b while the new one says 3.
  EXPECT_EQ(mapped.mapped()->peer_counts.size(), 0u);
  const auto after = mapped_graph_peer_counts(*mapped.mapped(), kT);
  EXPECT_EQ(after->target_counts.at(1), 3u);
  EXPECT_EQ(first->target_counts.at(1), 2u);
  // The three T edges that left a in the fixture, plus the added one.
  EXPECT_EQ(*storage_count_incident_edges(mapped, 0, Direction::Outgoing, {kT, std::nullopt, false}, std::nullopt), 4u);
}

// Each write through the backend empties the caches built from what it changes.
TEST(MappedStringIndex, IsCachedUntilANodeChanges) {
  GraphBackend mapped = mapped_copy(chain_graph());
  // Captures mapped by reference, so an index built after a write reads the new names. A node that
  // has no text under the name key gives nullopt.
  const NodeTextReader read = [&](NodeIndex node) -> std::optional<std::string> {
    auto value = storage_node_property(mapped, node, kName);
    if (!value || !value->is(datatypes::ValueKind::String)) return std::nullopt;
    return value->as_string();
  };
  const auto lookup = [&](const char* text) { return storage_string_index_lookup(mapped, "name", text, read); };
  EXPECT_EQ(lookup("b"), (std::vector<NodeIndex>{1}));
  // Node 3 was removed in the fixture, so it is not listed.
  EXPECT_EQ(storage_string_index_prefix(mapped, "name", "", read), (std::vector<NodeIndex>{0, 1, 2, 4}));
  // The lookup and the prefix search share one index for the property.
  EXPECT_EQ(mapped.mapped()->string_indexes_by_property.size(), 1u);
  // Node 2 was called c. After this write both it and node 1 are called b, and a stale index would
  // still answer with node 1 alone.
  storage_set_node_property(mapped, 2, kName, Value::string("b"));
  EXPECT_EQ(mapped.mapped()->string_indexes_by_property.size(), 0u);
  EXPECT_EQ(lookup("b"), (std::vector<NodeIndex>{1, 2}));
  storage_remove_node(mapped, 1);
  EXPECT_EQ(lookup("b"), (std::vector<NodeIndex>{2}));
  // The slot freed last is reused: the new node is node 1 again.
  ASSERT_EQ(storage_add_node(mapped, named(kFile, "b")), 1u);
  EXPECT_EQ(lookup("b"), (std::vector<NodeIndex>{1, 2}));
  // The in-memory graph keeps no such index: its callers find the nodes another way.
  EXPECT_EQ(storage_string_index_lookup(chain_graph(), "name", "b", read), std::nullopt);
}

}  // namespace mapped_graph_counts
}  // namespace tessel::graph::storage
