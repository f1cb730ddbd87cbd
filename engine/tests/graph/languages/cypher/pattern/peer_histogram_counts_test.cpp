#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

// One-hop counts from a bound node answered from a peer histogram once counting node by node has spent the
// build threshold: every count equals the one made node by node, and the counts an independent walk of the
// fixture's relationship list gives. The threshold is fixed on the graph's caches, so that a test decides
// whether histograms are built: at once (0), or never.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

constexpr std::size_t kFunctions = 40;

struct Call {
  std::size_t from = 0;
  std::size_t to = 0;
};

// Functions f0..f39; every third also carries the label Public. Calls drawn from a fixed seed, with
// self-loops and parallel calls among them.
struct CallGraph {
  DirGraph graph = DirGraph::new_empty();
  std::vector<Call> calls;

  static bool is_public(std::size_t f) { return f % 3 == 0; }
};

CallGraph build_call_graph() {
  CallGraph out;
  std::vector<std::vector<Value>> rows;
  for (std::size_t f = 0; f < kFunctions; ++f) rows.push_back({Value::int64(static_cast<std::int64_t>(f))});
  auto added = mutation::add_nodes_batch(out.graph, frame_of({"id"}, std::move(rows)), "Function", "id", std::nullopt,
                                         std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  std::mt19937_64 draw(93);
  for (std::size_t i = 0; i < 160; ++i) out.calls.push_back({draw() % kFunctions, draw() % kFunctions});
  out.calls.push_back({5, 5});
  out.calls.push_back({7, 8});
  out.calls.push_back({7, 8});
  const auto node = [&](std::size_t f) {
    const auto view = storage::disk::type_indices_get(out.graph.store.type_indices, "Function");
    for (const std::uint32_t n : storage::disk::type_indices_view_to_vec(*view))
      if (storage::storage_node_id(out.graph.store.backend, n) == Value::int64(static_cast<std::int64_t>(f))) return n;
    throw std::runtime_error("no function " + std::to_string(f));
  };
  for (const Call& call : out.calls) add_edge(out.graph, node(call.from), node(call.to), "CALLS");
  const storage::InternedKey label = out.graph.store.interner.intern("Public");
  for (std::size_t f = 0; f < kFunctions; ++f)
    if (CallGraph::is_public(f) && !out.graph.add_node_labels(node(f), label)) throw std::runtime_error("label");
  return out;
}

// What a counting site counts for function f, from the relationship list alone.
struct SiteCase {
  std::string name;
  std::string count;  // the counting expression over the bound f
  std::function<std::int64_t(const std::vector<Call>&, std::size_t)> expected;
};

void PrintTo(const SiteCase& c, std::ostream* out) { *out << c.name; }

std::int64_t count_if(const std::vector<Call>& calls, const std::function<bool(const Call&)>& keep) {
  return static_cast<std::int64_t>(std::count_if(calls.begin(), calls.end(), keep));
}

const std::vector<SiteCase>& site_cases() {
  static const std::vector<SiteCase> cases{
      {"CallersThatArePublic", "size((f)<-[:CALLS]-(:Function:Public))",
       [](const auto& calls, std::size_t f) {
         return count_if(calls, [&](const Call& c) { return c.to == f && CallGraph::is_public(c.from); });
       }},
      {"PublicCallees", "COUNT { (f)-[:CALLS]->(:Public) }",
       [](const auto& calls, std::size_t f) {
         return count_if(calls, [&](const Call& c) { return c.from == f && CallGraph::is_public(c.to); });
       }},
      // Anchored at the pattern's last node, so the walk runs against the arrow: the same key as the site
      // above but for the direction.
      {"PublicCallersAnchoredAtTheEnd", "COUNT { (:Public)-[:CALLS]->(f) }",
       [](const auto& calls, std::size_t f) {
         return count_if(calls, [&](const Call& c) { return c.to == f && CallGraph::is_public(c.from); });
       }},
      // Undirected: a self-loop counts once.
      {"PublicNeighbours", "size((f)-[:CALLS]-(:Public))",
       [](const auto& calls, std::size_t f) {
         return count_if(calls, [&](const Call& c) {
           if (c.from == f && c.to == f) return CallGraph::is_public(f);
           return (c.from == f && CallGraph::is_public(c.to)) || (c.to == f && CallGraph::is_public(c.from));
         });
       }},
      {"AllCallees", "size((f)-[:CALLS]->(:Function))",
       [](const auto& calls, std::size_t f) { return count_if(calls, [&](const Call& c) { return c.from == f; }); }},
  };
  return cases;
}

std::vector<std::string> expected_rows(const SiteCase& c, const std::vector<Call>& calls) {
  std::vector<std::string> rows;
  for (std::size_t f = 0; f < kFunctions; ++f)
    rows.push_back(cells({I(static_cast<std::int64_t>(f)), I(c.expected(calls, f))}));
  return rows;
}

std::string statement_of(const SiteCase& c) {
  return "MATCH (f:Function) RETURN f.id AS id, " + c.count + " AS n ORDER BY id";
}

std::vector<std::string> table(const DirGraph& graph, const std::string& text) { return rows_of(graph, text, true); }

class PeerHistogramCounts : public ::testing::TestWithParam<SiteCase> {};

TEST_P(PeerHistogramCounts, EqualTheCountsMadeNodeByNode) {
  const SiteCase& c = GetParam();
  for (const std::optional<std::uint64_t> threshold :
       {std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max())}) {
    CallGraph fixture = build_call_graph();
    fixture.graph.temporal_caches().set_peer_histogram_build_after_ns(threshold);
    EXPECT_EQ(table(fixture.graph, statement_of(c)), expected_rows(c, fixture.calls)) << "threshold " << *threshold;
    const std::uint64_t held = fixture.graph.temporal_caches().peer_histograms(fixture.graph.generation())->bytes();
    // At 0 the first row builds the histogram (4 bytes a node slot); never, nothing is built.
    EXPECT_EQ(held, *threshold == 0 ? 4 * kFunctions : 0u) << "threshold " << *threshold;
  }
}

INSTANTIATE_TEST_SUITE_P(Sites, PeerHistogramCounts, ::testing::ValuesIn(site_cases()),
                         [](const auto& info) { return info.param.name; });

// Sites that share labels and type but not direction, run one after the other on one graph, keep their own
// histograms; a write drops them, and the next count sees the new relationship.
TEST(PeerHistogramCounts, KeepOneHistogramPerDirectionAndGoWithAWrite) {
  CallGraph fixture = build_call_graph();
  fixture.graph.temporal_caches().set_peer_histogram_build_after_ns(0);
  const SiteCase& callees = site_cases()[1];
  const SiteCase& callers = site_cases()[2];
  EXPECT_EQ(table(fixture.graph, statement_of(callees)), expected_rows(callees, fixture.calls));
  EXPECT_EQ(table(fixture.graph, statement_of(callers)), expected_rows(callers, fixture.calls));
  EXPECT_EQ(fixture.graph.temporal_caches().peer_histograms(fixture.graph.generation())->keys().size(), 2u);

  const auto written =
      write::execute_mut(fixture.graph, "MATCH (a:Function {id: 3}), (b:Function {id: 1}) CREATE (a)-[:CALLS]->(b)",
                         ExecuteOptions{});
  ASSERT_TRUE(written.has_value()) << written.error().message();
  fixture.calls.push_back({3, 1});
  EXPECT_EQ(table(fixture.graph, statement_of(callers)), expected_rows(callers, fixture.calls));
  EXPECT_EQ(table(fixture.graph, statement_of(callees)), expected_rows(callees, fixture.calls));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
