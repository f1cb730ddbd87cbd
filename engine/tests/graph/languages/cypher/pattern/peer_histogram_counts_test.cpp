#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/memory_graph.hpp"
#include "support/valid_time_declarations.hpp"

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
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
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
    const auto view = storage::disk::type_indices_get(graph_type_indices(out.graph), "Function");
    for (const std::uint32_t n : storage::disk::type_indices_view_to_vec(*view))
      if (storage::storage_node_id(graph_backend(out.graph), n) == Value::int64(static_cast<std::int64_t>(f))) return n;
    throw std::runtime_error("no function " + std::to_string(f));
  };
  for (const Call& call : out.calls) add_edge(out.graph, node(call.from), node(call.to), "CALLS");
  const storage::InternedKey label = graph_intern(out.graph, "Public");
  for (std::size_t f = 0; f < kFunctions; ++f)
    if (CallGraph::is_public(f) && !dir_graph::add_node_label(out.graph, node(f), label)) throw std::runtime_error("label");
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
    dir_graph::temporal_caches(fixture.graph).set_peer_histogram_build_after_ns(threshold);
    EXPECT_EQ(table(fixture.graph, statement_of(c)), expected_rows(c, fixture.calls)) << "threshold " << *threshold;
    const std::uint64_t held = dir_graph::temporal_caches(fixture.graph).peer_histograms(dir_graph::graph_generation(fixture.graph))->bytes();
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
  dir_graph::temporal_caches(fixture.graph).set_peer_histogram_build_after_ns(0);
  const SiteCase& callees = site_cases()[1];
  const SiteCase& callers = site_cases()[2];
  EXPECT_EQ(table(fixture.graph, statement_of(callees)), expected_rows(callees, fixture.calls));
  EXPECT_EQ(table(fixture.graph, statement_of(callers)), expected_rows(callers, fixture.calls));
  EXPECT_EQ(dir_graph::temporal_caches(fixture.graph).peer_histograms(dir_graph::graph_generation(fixture.graph))->keys().size(), 2u);

  const auto written =
      write::execute_mut(fixture.graph, "MATCH (a:Function {id: 3}), (b:Function {id: 1}) CREATE (a)-[:CALLS]->(b)",
                         ExecuteOptions{});
  ASSERT_TRUE(written.has_value()) << written.error().message();
  fixture.calls.push_back({3, 1});
  EXPECT_EQ(table(fixture.graph, statement_of(callers)), expected_rows(callers, fixture.calls));
  EXPECT_EQ(table(fixture.graph, statement_of(callees)), expected_rows(callees, fixture.calls));
}

// The call graph after writes that leave vacant and reused slots behind, with peers of a second type and
// relationships of a second type: Class nodes c100..c104, calls between functions and classes, USES between
// functions, f11 deleted with its relationships, one of the parallel calls f7 -> f8 deleted and f40 created
// afterwards (it may take a freed slot) with a call to f0. Ids are the nodes' `id`s; classes from 100.
struct MixedGraph {
  CallGraph call_graph;
  std::vector<Call> calls;  // by id, live relationships only
  std::vector<std::int64_t> functions;  // live function ids, ascending

  static bool is_class(std::size_t id) { return id >= 100; }
  static bool is_public(std::size_t id) { return id < kFunctions && CallGraph::is_public(id); }
};

MixedGraph build_mixed_graph() {
  MixedGraph out{build_call_graph(), {}, {}};
  DirGraph& graph = out.call_graph.graph;
  const auto write = [&](const std::string& text) {
    const auto written = write::execute_mut(graph, text, ExecuteOptions{});
    if (!written) throw std::runtime_error(text + ": " + written.error().message());
  };
  write("UNWIND range(100, 104) AS i CREATE (:Class {id: i})");
  write("MATCH (f:Function), (c:Class) WHERE f.id < 10 AND c.id = 100 + f.id % 5 CREATE (f)-[:CALLS]->(c)");
  write("MATCH (c:Class), (f:Function) WHERE c.id = 101 AND f.id IN [0, 3, 12] CREATE (c)-[:CALLS]->(f)");
  write("MATCH (c:Class {id: 102}) CREATE (c)-[:CALLS]->(c)");
  write("MATCH (a:Function), (b:Function) WHERE b.id = (a.id + 1) % 40 CREATE (a)-[:USES]->(b)");
  write("MATCH (f:Function {id: 11}) DETACH DELETE f");
  write("MATCH (:Function {id: 7})-[r:CALLS]->(:Function {id: 8}) WITH r LIMIT 1 DELETE r");
  write("MATCH (f0:Function {id: 0}) CREATE (:Function {id: 40})-[:CALLS]->(f0)");

  out.calls = out.call_graph.calls;
  for (std::size_t f = 0; f < 10; ++f) out.calls.push_back({f, 100 + f % 5});
  for (const std::size_t f : {0, 3, 12}) out.calls.push_back({101, f});
  out.calls.push_back({102, 102});
  std::erase_if(out.calls, [](const Call& c) { return c.from == 11 || c.to == 11; });
  out.calls.erase(std::find_if(out.calls.begin(), out.calls.end(), [](const Call& c) { return c.from == 7 && c.to == 8; }));
  out.calls.push_back({40, 0});
  for (std::int64_t f = 0; f <= 40; ++f)
    if (f != 11) out.functions.push_back(f);
  return out;
}

struct MixedSiteCase {
  std::string name;
  std::string count;  // the counting expression over the bound f
  std::function<bool(const Call&, std::size_t)> counts;  // whether a relationship counts for function f
};

void PrintTo(const MixedSiteCase& c, std::ostream* out) { *out << c.name; }

const std::vector<MixedSiteCase>& mixed_site_cases() {
  static const std::vector<MixedSiteCase> cases{
      // A peer of either type; USES relationships never count.
      {"CalleesOfEitherType", "size((f)-[:CALLS]->(:Function|Class))",
       [](const Call& c, std::size_t f) { return c.from == f; }},
      {"CallersOfEitherType", "COUNT { (f)<-[:CALLS]-(:Class|Function) }",
       [](const Call& c, std::size_t f) { return c.to == f; }},
      // A bare peer: any node reached.
      {"AnyCaller", "size((f)<-[:CALLS]-())", [](const Call& c, std::size_t f) { return c.to == f; }},
      {"ClassNeighbours", "size((f)-[:CALLS]-(:Class))",
       [](const Call& c, std::size_t f) {
         return (c.from == f && MixedGraph::is_class(c.to)) || (c.to == f && MixedGraph::is_class(c.from));
       }},
      // Functions only: calls from classes, and f40 (not public), stay out.
      {"PublicFunctionCallers", "size((f)<-[:CALLS]-(:Function:Public))",
       [](const Call& c, std::size_t f) { return c.to == f && MixedGraph::is_public(c.from); }},
      {"FunctionNeighbours", "size((f)-[:CALLS]-(:Function))",
       [](const Call& c, std::size_t f) {
         if (c.from == f && c.to == f) return true;
         return (c.from == f && !MixedGraph::is_class(c.to)) || (c.to == f && !MixedGraph::is_class(c.from));
       }},
  };
  return cases;
}

class PeerHistogramAfterWrites : public ::testing::TestWithParam<MixedSiteCase> {};

TEST_P(PeerHistogramAfterWrites, CountOnlyLiveRelationshipsOfTheTypeToMatchingPeers) {
  const MixedSiteCase& c = GetParam();
  for (const std::optional<std::uint64_t> threshold :
       {std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max())}) {
    MixedGraph fixture = build_mixed_graph();
    DirGraph& graph = fixture.call_graph.graph;
    dir_graph::temporal_caches(graph).set_peer_histogram_build_after_ns(threshold);
    std::vector<std::string> want;
    for (const std::int64_t f : fixture.functions) {
      const auto n = std::count_if(fixture.calls.begin(), fixture.calls.end(),
                                   [&](const Call& call) { return c.counts(call, static_cast<std::size_t>(f)); });
      want.push_back(cells({I(f), I(static_cast<std::int64_t>(n))}));
    }
    EXPECT_EQ(table(graph, "MATCH (f:Function) RETURN f.id AS id, " + c.count + " AS n ORDER BY id"), want)
        << "threshold " << *threshold;
    const std::uint64_t held = dir_graph::temporal_caches(graph).peer_histograms(dir_graph::graph_generation(graph))->bytes();
    const std::uint64_t slots = graph_backend(graph).memory_graph()->graph.node_slot_count();
    EXPECT_EQ(held, *threshold == 0 ? 4 * slots : 0u) << "threshold " << *threshold;
  }
}

INSTANTIATE_TEST_SUITE_P(Sites, PeerHistogramAfterWrites, ::testing::ValuesIn(mixed_site_cases()),
                         [](const auto& info) { return info.param.name; });

// Under a valid-time instant a count sees only relationships valid with both their ends, so its histogram is
// the instant's own: the call graph with half-open intervals on functions and calls, counted at instants
// that hide different rows and without any, one after the other on one graph, each against the edge list.
namespace valid_time_counts {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;

// Days as ISO text compare as dates.
bool function_valid(std::size_t f, const std::string& day) {
  if (f % 4 == 1 && day < "2020-01-01") return false;  // vf 2020-01-01
  if (f % 5 == 2 && day >= "2019-01-01") return false;  // vt 2019-01-01
  return true;
}
bool call_valid(const Call& c, const std::string& day) {
  return (c.from % 7 != 3 || day >= "2021-01-01") && function_valid(c.from, day) && function_valid(c.to, day);
}

CallGraph dated_call_graph() {
  CallGraph fixture = build_call_graph();
  for (const char* text : {"MATCH (f:Function) WHERE f.id % 4 = 1 SET f.vf = date('2020-01-01')",
                           "MATCH (f:Function) WHERE f.id % 5 = 2 SET f.vt = date('2019-01-01')",
                           "MATCH (a:Function)-[r:CALLS]->() WHERE a.id % 7 = 3 SET r.vf = date('2021-01-01')"}) {
    const auto written = write::execute_mut(fixture.graph, text, ExecuteOptions{});
    if (!written) throw std::runtime_error(written.error().message());
  }
  const TemporalConfig config{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  declare_node_valid_time(fixture.graph, "Function", config);
  declare_relationship_valid_time(fixture.graph, "CALLS", config);
  return fixture;
}

TEST(PeerHistogramUnderValidTime, EachInstantCountsItsOwnValidRelationships) {
  for (const std::optional<std::uint64_t> threshold :
       {std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max())}) {
    CallGraph fixture = dated_call_graph();
    dir_graph::temporal_caches(fixture.graph).set_peer_histogram_build_after_ns(threshold);
    // Unfiltered first and last, so that the graph's own histogram exists while the instants count.
    for (const std::string day : {"", "2018-06-01", "2020-06-01", "2022-01-01", "2018-06-01", ""}) {
      for (const char* count : {"size((f)<-[:CALLS]-(:Function))", "COUNT { (f)-[:CALLS]-(:Function) }"}) {
        const bool incoming = std::string(count).starts_with("size");
        std::vector<std::string> want;
        for (std::size_t f = 0; f < kFunctions; ++f) {
          if (!day.empty() && !function_valid(f, day)) continue;
          const auto n = count_if(fixture.calls, [&](const Call& c) {
            if (!day.empty() && !call_valid(c, day)) return false;
            return incoming ? c.to == f : (c.from == f || c.to == f);
          });
          want.push_back(cells({I(static_cast<std::int64_t>(f)), I(n)}));
        }
        const std::string prefix = day.empty() ? "FOR VALID_TIME ALL " : "FOR VALID_TIME AS OF date('" + day + "') ";
        EXPECT_EQ(table(fixture.graph, prefix + "MATCH (f:Function) RETURN f.id AS id, " + count + " AS n ORDER BY id"),
                  want)
            << "threshold " << *threshold << ", " << (day.empty() ? "every version" : day) << ", " << count;
      }
    }
  }
}

}  // namespace valid_time_counts

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
