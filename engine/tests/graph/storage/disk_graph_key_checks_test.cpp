/*
 * Checks that a disk graph is refused when some edge carries a connection type its name table does
 * not hold, and that the error names the lowest such edge. Each case lists the edges to give the
 * unnamed type; the test builds the topology in memory, runs the check once and compares the whole
 * message. An empty expected message means the check has to pass.
 */
#include "graph/storage/disk_graph_key_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/storage/disk_graph.hpp"
#include "graph/storage/names/interner.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage {
namespace {

// Edges whose connection types the names do not hold, in a graph of enough edges that they are checked in
// several ranges: the refusal names the lowest such edge, whichever range is checked first.
struct UnnamedTypesCase {
  std::string name;
  std::vector<std::uint32_t> unnamed;  // edges given a type without a name
  std::string error;                   // with <gen> for the generation directory
};
void PrintTo(const UnnamedTypesCase& c, std::ostream* os) { *os << c.name; }

class UnnamedConnectionTypes : public ::testing::TestWithParam<UnnamedTypesCase> {};

TEST_P(UnnamedConnectionTypes, AreRefusedNamingTheLowestEdge) {
  StringInterner names;
  const InternedKey node_type = names.intern("Function");
  const InternedKey named = names.intern("CALLS");
  // from_name gives the key without entering the name in `names`, while intern above enters it, so
  // this type is missing from the table.
  const std::uint64_t unnamed = InternedKey::from_name("IMPORTS").value;
  DiskGraph graph;
  graph.topology.add_node(node_type.value, 0);
  graph.topology.add_node(node_type.value, 0);
  constexpr std::uint32_t kEdges = 700000;
  // One flag per edge, because a case may list its edges out of order, as in 300001, 300000,
  // 600000.
  std::vector<bool> is_unnamed(kEdges, false);
  for (const auto edge : GetParam().unnamed) is_unnamed[edge] = true;
  for (std::uint32_t edge = 0; edge < kEdges; ++edge) graph.topology.add_edge(0, 1, is_unnamed[edge] ? unnamed : named.value);
  // Both record stores get the topology's slot counts, with no record built.
  graph.edges = decltype(graph.edges)::unbuilt(graph.topology.edge_slot_count());
  graph.nodes = decltype(graph.nodes)::unbuilt(graph.topology.node_slot_count());

  // The test creates nothing at this path; it comes back in the message.
  const std::filesystem::path generation = "/graph/generations/gen_1";
  auto checked = disk_graph_names_check(graph, names, generation, generation / "interner.bin.zst");
  if (GetParam().error.empty()) {
    EXPECT_TRUE(checked.has_value()) << checked.error();
    return;
  }
  ASSERT_FALSE(checked.has_value());
  std::string expected = GetParam().error;
  // Each pass replaces the first placeholder left, five characters long; the loop ends because the
  // path put in holds no placeholder itself.
  for (std::size_t at; (at = expected.find("<gen>")) != std::string::npos;) expected.replace(at, 5, generation.string());
  EXPECT_EQ(checked.error(), expected);
}

std::string unnamed_edge(std::uint32_t edge) {
  return "disk graph edge " + std::to_string(edge) + "'s connection type in '<gen>/seg_000/edge_endpoints.bin' holds "
         "the key " + std::to_string(InternedKey::from_name("IMPORTS").value) +
         ", which the names in '<gen>/interner.bin.zst' do not hold";
}

INSTANTIATE_TEST_SUITE_P(
    Edges, UnnamedConnectionTypes,
    ::testing::Values(UnnamedTypesCase{"none", {}, ""},
                      UnnamedTypesCase{"the last edge alone", {699999}, unnamed_edge(699999)},
                      UnnamedTypesCase{"an early and a late edge", {650000, 1000}, unnamed_edge(1000)},
                      UnnamedTypesCase{"two in one range after one in another", {300001, 300000, 600000},
                                       unnamed_edge(300000)}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::storage
