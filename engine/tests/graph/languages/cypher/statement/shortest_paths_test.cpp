/*
 * Checks shortestPath, allShortestPaths and variable-length patterns in two ways. A table of
 * statements with known rows runs on the code graph in its in-memory, disk and mapped forms.
 * Random graphs and long chains are instead checked against oracles: the same list of number pairs
 * is written into a graph by fill_graph and walked by bfs or trail_counts, and the query's rows
 * must match. Node number i is the node "vi" with k = i, which ties the query's answers to the
 * oracles' indexes. The last tests cover passed deadlines and exceeded budgets, which must fail
 * and not look like an empty answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/pattern/shortest_path.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct ShortestCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
};

// Must stay in the namespace of the case type for GoogleTest to find it; failures then show the
// statement.
void PrintTo(const ShortestCase& c, std::ostream* out) { *out << c.text; }

class ShortestPaths : public SharedCodeGraphTest<ShortestCase> {};

TEST_P(ShortestPaths, GiveTheExpectedRows) {
  const ShortestCase& c = GetParam();
  // The rows are compared without regard to order, since the statements have no ORDER BY.
  EXPECT_EQ(rows_of(*graph_, c.text, false), in_order(c.rows, false));
}

TEST_P(ShortestPaths, GiveTheExpectedRowsOnADiskGraph) {
  const ShortestCase& c = GetParam();
  EXPECT_EQ(rows_of(disk_graph(), c.text, false), in_order(c.rows, false));
}

TEST_P(ShortestPaths, GiveTheExpectedRowsOnAMappedGraph) {
  const ShortestCase& c = GetParam();
  EXPECT_EQ(rows_of(mapped_graph(), c.text, false), in_order(c.rows, false));
}

// Builds the debug text of a list of strings, as the node-name projections return it: the S()
// texts of the names, joined by ", ", between "List([" and "])".
std::string names(std::initializer_list<const char*> list) {
  std::string out = "List([";
  bool first = true;
  for (const char* name : list) {
    out += (first ? "" : ", ") + S(name);
    first = false;
  }
  return out + "])";
}

// Several cases come in pairs that differ in one thing. From a.py to util takes 2 hops, so `*`
// answers 2 and `*..1` answers no row. From ping back to itself, `*0..` answers a path of length 0
// and `*` no row. An end left null by an OPTIONAL MATCH gives no row, while an OPTIONAL MATCH of
// the path itself keeps its row with p null.
const std::vector<ShortestCase> kShortest = {
    {"one hop", "MATCH p = shortestPath((a {name: 'main'})-[:CALLS*]->(b {name: 'util'})) RETURN length(p)", {I(1)}},
    {"unreachable pair",
     "MATCH p = shortestPath((a {name: 'main'})-[:CALLS*]->(b {name: 'recur'})) RETURN length(p)", {}},
    {"incoming runs from the first node",
     "MATCH p = shortestPath((a {name: 'util'})<-[:CALLS*]-(b {name: 'main'})) RETURN [n IN nodes(p) | n.name]",
     {names({"util", "main"})}},
    {"longer route", "MATCH p = shortestPath((f:File {name: 'a.py'})-[*]->(u {name: 'util'})) RETURN length(p)",
     {I(2)}},
    {"upper bound drops longer paths",
     "MATCH p = shortestPath((f:File {name: 'a.py'})-[*..1]->(u {name: 'util'})) RETURN length(p)", {}},
    {"all shortest paths",
     "MATCH p = allShortestPaths((f:File {name: 'a.py'})-[*]->(u {name: 'util'})) "
     "RETURN [n IN nodes(p) | n.name]",
     {names({"a.py", "main", "util"}), names({"a.py", "helper", "util"}), names({"a.py", "b.py", "util"})}},
    {"single relationship pattern", "MATCH p = shortestPath((a {name: 'main'})-[:CALLS]->(b)) RETURN b.name, length(p)",
     {S("helper") + " | " + I(1), S("util") + " | " + I(1)}},
    {"same variable with a zero minimum",
     "MATCH p = shortestPath((a {name: 'ping'})-[:CALLS*0..]->(a)) RETURN length(p)", {I(0)}},
    {"same variable without zero hops", "MATCH p = shortestPath((a {name: 'ping'})-[:CALLS*]->(a)) RETURN length(p)",
     {}},
    {"undirected", "MATCH p = shortestPath((a {name: 'left'})-[*]-(b {name: 'right'})) RETURN length(p)", {I(1)}},
    {"direction respected", "MATCH p = shortestPath((a {name: 'right'})-[*]->(b {name: 'left'})) RETURN length(p)",
     {}},
    {"relationship list bound",
     "MATCH p = shortestPath((a {name: 'main'})-[rs:CALLS*]->(b {name: 'util'})) RETURN [r IN rs | r.line]",
     {"List([Int64(11)])"}},
    {"bound ends from an earlier match",
     "MATCH (a:Function {name: 'main'}), (b:Function) WHERE b.name IN ['util', 'lonely'] "
     "MATCH p = shortestPath((a)-[:CALLS*]->(b)) RETURN b.name, length(p)",
     {S("util") + " | " + I(1)}},
    {"a null end matches nothing",
     "MATCH (f {name: 'lonely'}) OPTIONAL MATCH (f)-[:CALLS]->(g) "
     "MATCH p = shortestPath((g)-[*]-(x {name: 'main'})) RETURN length(p)",
     {}},
    {"where filters the paths",
     "MATCH p = shortestPath((a {name: 'main'})-[:CALLS*]->(b)) WHERE b.name = 'util' RETURN length(p)", {I(1)}},
    {"optional shortest path keeps the row",
     "MATCH (a {name: 'lonely'}) OPTIONAL MATCH p = shortestPath((a)-[*]-(b {name: 'main'})) RETURN a.name, p",
     {S("lonely") + " | Null"}},
};

INSTANTIATE_TEST_SUITE_P(Statements, ShortestPaths, ::testing::ValuesIn(kShortest),
                         [](const auto& info) { return case_name(info.param.label); });

// A random graph of `n` nodes "v0".."v{n-1}" and `m` relationships of type E (self-loops, parallel
// relationships and cycles included), with the same relationships kept as a list for the oracles.
struct RandomPathGraph {
  dir_graph::SharedGraph graph = tessel::testing::new_empty_graph();
  int n = 0;
  // Pairs of (start, end) node numbers, each in 0..n-1. The oracles read this list and n, never
  // the graph, so it must hold just what fill_graph wrote.
  std::vector<std::pair<int, int>> edges;
};

// Nodes "v0".."v{n-1}" of label N with k = their number, and one relationship of type E per listed pair.
void fill_graph(DirGraph& graph, int n, const std::vector<std::pair<int, int>>& edges) {
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < n; ++i) rows.push_back({Value::string("v" + std::to_string(i)), Value::int64(i)});
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "k"}, std::move(rows)), "N", "id", std::nullopt,
                                         std::nullopt);
  // A helper that returns nothing cannot use the ASSERT macros to stop the test, so it throws;
  // GoogleTest reports the exception as a failure.
  if (!added) throw std::runtime_error(added.error());
  std::vector<NodeIndex> nodes;
  // Looks the nodes up by id, so that nodes[i] is "vi" whatever index the graph gave it.
  for (int i = 0; i < n; ++i) nodes.push_back(node_of(graph, "N", "v" + std::to_string(i)));
  for (const auto& [a, b] : edges) add_edge(graph, nodes[a], nodes[b], "E");
}

// n must be at least 1, as the distribution needs 0 <= n - 1. One seed repeats the same graph
// within one standard library; the standard leaves the algorithm of uniform_int_distribution open,
// so another library may draw other pairs. The oracles work from the drawn list and hold either
// way.
RandomPathGraph random_path_graph(unsigned seed, int n, int m) {
  RandomPathGraph g;
  g.n = n;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, n - 1);
  for (int e = 0; e < m; ++e) {
    // Two statements, because the order in which function arguments are evaluated is unspecified
    // and would leave open which draw is the start.
    const int a = pick(random);
    const int b = pick(random);
    g.edges.emplace_back(a, b);
  }
  fill_graph(*g.graph, n, g.edges);
  return g;
}

// Breadth-first hop counts from `from`; -1 where unreachable.
std::vector<int> bfs(const RandomPathGraph& g, int from, bool directed) {
  std::vector<std::vector<int>> next(g.n);
  for (const auto& [a, b] : g.edges) {
    next[a].push_back(b);
    // An undirected search can pass a relationship from either end, so it is listed under both.
    if (!directed) next[b].push_back(a);
  }
  std::vector<int> dist(g.n, -1);
  // The start gets 0 and unreached nodes stay at -1, so callers test for > 0 to leave out both.
  dist[from] = 0;
  std::deque<int> queue{from};
  while (!queue.empty()) {
    const int at = queue.front();
    queue.pop_front();
    for (const int to : next[at])
      if (dist[to] < 0) {
        // The first visit sets the distance for good: the queue hands nodes out in order of
        // distance, so a later visit cannot be shorter. The -1 doubles as the mark for nodes not
        // yet seen.
        dist[to] = dist[at] + 1;
        queue.push_back(to);
      }
  }
  return dist;
}

// The number of walks from `from` to each node with `min`..`max` relationships, no relationship used twice.
std::vector<int> trail_counts(const RandomPathGraph& g, int from, int min, int max) {
  // With relationships 0 -> 1 twice and 1 -> 2 once, from 0 with 1..2 hops, node 1 counts 2 and
  // node 2 counts 2, since parallel relationships make separate walks.
  std::vector<int> counts(g.n, 0);
  std::vector<bool> used(g.edges.size(), false);
  // The lambda receives itself as `self` because a lambda held in an auto variable cannot call
  // itself by name.
  const auto walk = [&](auto&& self, int at, int depth) -> void {
    // Counted before the depth check below, so walks of exactly `max` relationships are included;
    // a `min` of 0 would also count the start once.
    if (depth >= min) ++counts[at];
    if (depth == max) return;
    for (std::size_t e = 0; e < g.edges.size(); ++e) {
      // A relationship is marked by its position in the list, not by its ends, so using one of two
      // parallel ones leaves the other free. Walks follow the stored direction alone.
      if (used[e] || g.edges[e].first != at) continue;
      used[e] = true;
      self(self, g.edges[e].second, depth + 1);
      // Released on the way back, so walks that branch off earlier can still use it.
      used[e] = false;
    }
  };
  walk(walk, from, 0);
  return counts;
}

// Expects the columns start k, end k and a number. A pair that comes twice keeps its last row, so
// repeated rows show up only in a separate check of the row count.
std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> pair_table(const CypherResult& result) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> out;
  for (const auto& row : result.rows) out[{row[0].as_int64(), row[1].as_int64()}] = row[2].as_int64();
  return out;
}

struct OracleCase {
  unsigned seed;
  int nodes;
  int relationships;
};
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.seed; }

class AgainstBreadthFirstSearch : public ::testing::TestWithParam<OracleCase> {};

TEST_P(AgainstBreadthFirstSearch, ShortestPathLengthsAgreeForEveryPair) {
  const OracleCase& c = GetParam();
  const RandomPathGraph g = random_path_graph(c.seed, c.nodes, c.relationships);
  for (const bool directed : {true, false}) {
    const std::string arrow = directed ? "-[:E*]->" : "-[:E*]-";
    const auto result = execute_read(
        *g.graph, "MATCH p = shortestPath((a:N)" + arrow + "(b:N)) RETURN a.k, b.k, length(p)", {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> want;
    for (int a = 0; a < g.n; ++a) {
      const std::vector<int> dist = bfs(g, a, directed);
      // Pairs of a node with itself are left out: shortestPath between two variables is expected
      // to give no row for them, even where a cycle leads back.
      for (int b = 0; b < g.n; ++b)
        if (b != a && dist[b] > 0) want[{a, b}] = dist[b];
    }
    EXPECT_EQ(pair_table(*result), want) << (directed ? "directed" : "undirected");
    // The map would hide a pair returned twice; the row count does not.
    EXPECT_EQ(result->rows.size(), want.size());
  }
}

// A condition on the path's nodes asks for the shortest path through the nodes it admits, not for the shortest
// path when that one happens to pass: the oracle is a breadth-first search of the graph without the node.
TEST_P(AgainstBreadthFirstSearch, AConditionOnThePathsNodesFindsTheShortestPathItAdmits) {
  const OracleCase& c = GetParam();
  const RandomPathGraph g = random_path_graph(c.seed, c.nodes, c.relationships);
  constexpr int kAvoided = 0;
  // The same bound goes into the pattern and into the oracle's filter; if they differed, pairs at
  // the lengths between would be missing on one side.
  constexpr int kMaxHops = 6;
  RandomPathGraph without;
  without.n = g.n;
  without.edges = g.edges;
  // Takes out the node's relationships but not the node, so the other numbers still equal their k.
  std::erase_if(without.edges, [](const auto& e) { return e.first == kAvoided || e.second == kAvoided; });
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> want;
  for (int a = 0; a < g.n; ++a) {
    if (a == kAvoided) continue;
    const std::vector<int> dist = bfs(without, a, true);
    for (int b = 0; b < g.n; ++b)
      if (b != a && dist[b] > 0 && dist[b] <= kMaxHops) want[{a, b}] = dist[b];
  }
  const std::string avoided = std::to_string(kAvoided);
  // Three ways to say the same thing. The third looks at relationships, which is equal here
  // because the pattern asks for at least one hop, and such a path passes v0 exactly when one of
  // its relationships touches it.
  const std::vector<std::string> conditions = {
      "none(n IN nodes(p) WHERE n.k = " + avoided + ")",
      "all(n IN nodes(p) WHERE n.k <> " + avoided + ")",
      "none(r IN rs WHERE startNode(r).k = " + avoided + " OR endNode(r).k = " + avoided + ")",
  };
  for (const char* search : {"shortestPath", "allShortestPaths"}) {
    for (const std::string& condition : conditions) {
      // DISTINCT folds the several paths allShortestPaths may find for a pair into one row, as
      // they share a length. A longer path for the same pair would remain as an extra row and
      // break the count below.
      const auto result = execute_read(*g.graph,
                                       std::string("MATCH p = ") + search + "((a:N)-[rs:E*.." +
                                           std::to_string(kMaxHops) + "]->(b:N)) WHERE " + condition +
                                           " RETURN DISTINCT a.k, b.k, length(p)",
                                       {});
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(pair_table(*result), want) << search << " " << condition;
      EXPECT_EQ(result->rows.size(), want.size()) << search << " " << condition;
    }
  }
}

TEST_P(AgainstBreadthFirstSearch, AllShortestPathsHaveTheShortestLength) {
  const OracleCase& c = GetParam();
  const RandomPathGraph g = random_path_graph(c.seed, c.nodes, c.relationships);
  const auto result = execute_read(
      *g.graph, "MATCH p = allShortestPaths((a:N {k: 0})-[:E*]->(b:N)) RETURN b.k, count(p), min(length(p)), max(length(p))",
      {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const std::vector<int> dist = bfs(g, 0, true);
  // Every shortest walk is a walk of exactly that length, so the count is at most the walks of that length.
  std::size_t reachable = 0;
  for (const auto& row : result->rows) {
    const auto b = row[0].as_int64();
    // Must come before the trail count: for an unreachable node dist is -1, a depth the recursion
    // never equals, so the enumeration would run without a depth limit. It also rejects a row for
    // v0 itself, whose distance is 0.
    ASSERT_GT(dist[b], 0) << "v" << b;
    EXPECT_EQ(row[2].as_int64(), dist[b]);
    EXPECT_EQ(row[3].as_int64(), dist[b]);
    // Walks of exactly the shortest length cannot repeat a node, so the rule against reusing a
    // relationship drops none of them and this is the number of shortest paths.
    const std::vector<int> exact = trail_counts(g, 0, dist[b], dist[b]);
    // The expected count stops at 256: with 300 shortest walks to a node, the statement should
    // still report 256.
    EXPECT_EQ(row[1].as_int64(), std::min(exact[b], 256)) << "v" << b;
    ++reachable;
  }
  // Catches reachable nodes that the statement left out, which the loop over its rows cannot see.
  // The first entry is v0, the start.
  EXPECT_EQ(reachable, static_cast<std::size_t>(std::count_if(dist.begin() + 1, dist.end(), [](int d) { return d > 0; })));
}

TEST_P(AgainstBreadthFirstSearch, VariableLengthCountsAgreeWithTrails) {
  const OracleCase& c = GetParam();
  const RandomPathGraph g = random_path_graph(c.seed, c.nodes, c.relationships);
  // The numbers must exist in the graph, so a case needs at least three nodes.
  for (const int start : {0, 1, 2}) {
    const auto result = execute_read(*g.graph,
                                     "MATCH (a:N {k: " + std::to_string(start) +
                                         "})-[:E*1..3]->(b:N) RETURN a.k, b.k, count(*)",
                                     {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> want;
    const std::vector<int> counts = trail_counts(g, start, 1, 3);
    // Here the start itself is not skipped: a cycle of up to three relationships back to it is a
    // valid walk and is counted.
    for (int b = 0; b < g.n; ++b)
      if (counts[b] > 0) want[{start, b}] = counts[b];
    EXPECT_EQ(pair_table(*result), want) << "from v" << start;
  }
}

// A chain v1 -> v2 -> ... -> vL with a short cut v1 -> v0 -> vL and a few chords. A condition that turns down
// the hub v0 leaves only the chain, whose walks are longer than the default ceiling of an unbounded `*`
// elsewhere; an unbounded shortest path searches on and finds them.
struct DetourCase {
  // The number of the chain's last node. The chain has length - 1 relationships, so 14 gives 13
  // hops from v1 to v14, against 2 by way of v0.
  int length;
  std::vector<std::pair<int, int>> chords;
};
void PrintTo(const DetourCase& c, std::ostream* os) { *os << c.length << " hops"; }

class DetourPastTheCeiling : public ::testing::TestWithParam<DetourCase> {
 protected:
  // The chain and its chords, with `hub` relationships through v0 added, into `g`; answers the same graph
  // without v0, the oracle's.
  static RandomPathGraph detour_graph(const DetourCase& c, const std::vector<std::pair<int, int>>& hub,
                                      RandomPathGraph& g) {
    // One more than the chain's length, for v0. The pairs are appended to g.edges, so `g` must
    // come in fresh.
    g.n = c.length + 1;
    for (int i = 1; i < c.length; ++i) g.edges.emplace_back(i, i + 1);
    g.edges.insert(g.edges.end(), hub.begin(), hub.end());
    for (const auto& chord : c.chords) g.edges.push_back(chord);
    // Called once the list is complete; pairs added to it later would be known to the oracle but
    // not to the graph.
    fill_graph(*g.graph, g.n, g.edges);
    RandomPathGraph without;
    without.n = g.n;
    without.edges = g.edges;
    // v0 stays as a node without relationships, which keeps the numbering; a search from elsewhere
    // can no longer reach it.
    std::erase_if(without.edges, [](const auto& e) { return e.first == 0 || e.second == 0; });
    return without;
  }
};

TEST_P(DetourPastTheCeiling, ARefusedShortCutFindsTheLongerPathTheConditionAdmits) {
  const DetourCase& c = GetParam();
  RandomPathGraph g;
  const RandomPathGraph without = detour_graph(c, {{1, 0}, {0, c.length}}, g);
  for (const bool directed : {true, false}) {
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> want;
    // Starts at 1, as a path that begins or ends at v0 is refused by the condition too.
    for (int a = 1; a < g.n; ++a) {
      const std::vector<int> dist = bfs(without, a, directed);
      for (int b = 1; b < g.n; ++b)
        if (b != a && dist[b] > 0) want[{a, b}] = dist[b];
    }
    // Makes sure the case still needs a long walk. With length 24 and its chords, v1 to v24 takes
    // 19 hops directed, as 3 -> 6 and 15 -> 18 save two each, and 18 undirected, where 9 -> 7 also
    // saves one.
    ASSERT_GT(want.at({1, c.length}), 10);
    const std::string arrow = directed ? "-[:E*]->" : "-[:E*]-";
    for (const char* search : {"shortestPath", "allShortestPaths"}) {
      // The relationships' condition asks the same of a walk of one hop or more, read from either end of each.
      for (const char* condition : {"none(n IN nodes(p) WHERE n.k = 0)",
                                    "all(r IN relationships(p) WHERE startNode(r).k <> 0 AND endNode(r).k <> 0)"}) {
        const auto result = execute_read(*g.graph,
                                         std::string("MATCH p = ") + search + "((a:N)" + arrow + "(b:N)) WHERE " +
                                             condition + " RETURN DISTINCT a.k, b.k, length(p)",
                                         {});
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_EQ(pair_table(*result), want) << search << " " << condition << (directed ? " directed" : " undirected");
        EXPECT_EQ(result->rows.size(), want.size())
            << search << " " << condition << (directed ? " directed" : " undirected");
      }
    }
  }
}

// A condition on the relationships reads each as it is stored, whichever way an undirected walk passes it:
// refusing the relationships that end at v0 keeps v0 -> vL and drops v1 -> v0.
TEST_P(DetourPastTheCeiling, ARelationshipConditionReadsEachRelationshipAsStored) {
  const DetourCase& c = GetParam();
  RandomPathGraph g;
  // The returned graph without v0 is not needed: here v0 stays reachable through one of its two
  // relationships.
  detour_graph(c, {{1, 0}, {0, c.length}}, g);
  // Just the copy's pair list is thinned, for the oracle; the statements run on the full graph.
  RandomPathGraph kept = g;
  std::erase_if(kept.edges, [](const auto& e) { return e.second == 0; });
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> want;
  for (int a = 0; a < g.n; ++a) {
    // Undirected, although the condition depends on direction: a relationship is kept or dropped
    // by its stored end, and what is kept can be walked both ways.
    const std::vector<int> dist = bfs(kept, a, false);
    for (int b = 0; b < g.n; ++b)
      if (b != a && dist[b] > 0) want[{a, b}] = dist[b];
  }
  // For length 14 that is one hop from v0 to v14 and 13 back to v1, 14 in all; the refused v1 ->
  // v0 would have made it 1.
  ASSERT_GT(want.at({0, 1}), 10);  // from v0 only by vL and back down the chain
  for (const char* search : {"shortestPath", "allShortestPaths"}) {
    const auto result = execute_read(*g.graph,
                                     std::string("MATCH p = ") + search +
                                         "((a:N)-[:E*]-(b:N)) WHERE none(r IN relationships(p) WHERE endNode(r).k = 0) "
                                         "RETURN DISTINCT a.k, b.k, length(p)",
                                     {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(pair_table(*result), want) << search;
    EXPECT_EQ(result->rows.size(), want.size()) << search;
  }
}

// A hub every node calls and is called by puts a two-hop walk between any two nodes; refused, the walks left
// are the chain's. The walks through the hub that a condition on the nodes or on the relationships turns down
// are too many to list one by one (the ceiling ends such a search), so the search must keep to the nodes and
// relationships the condition admits.
TEST_P(DetourPastTheCeiling, AConditionOnEveryNodeKeepsTheSearchToTheNodesItAdmits) {
  // Relationships run both ways between v0 and each chain node, 28 of them for length 14.
  const DetourCase& c = GetParam();
  std::vector<std::pair<int, int>> hub;
  for (int i = 1; i <= c.length; ++i) {
    hub.emplace_back(i, 0);
    hub.emplace_back(0, i);
  }
  RandomPathGraph g;
  const RandomPathGraph without = detour_graph(c, hub, g);
  const std::vector<int> dist = bfs(without, 1, true);
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> want;
  // The pattern fixes the start at v1, so the table holds that one start and its ends from v2 on.
  for (int b = 2; b < g.n; ++b)
    if (dist[b] > 0) want[{1, b}] = dist[b];
  ASSERT_GT(want.at({1, c.length}), 10);
  ExecuteOptions options;
  // A finite budget turns a search that lists the refused walks into a failed statement.
  options.max_work_units = 100000;
  for (const char* search : {"shortestPath", "allShortestPaths"}) {
    // The variants vary the form of the condition but not the answer: a differently named
    // variable, an extra term on the start node that holds for the fixed start, and a comparison
    // with `zero`, which is bound by the WITH and not written as a literal.
    for (const char* condition : {"none(n IN nodes(p) WHERE n.k = 0)", "all(x IN nodes(p) WHERE x.k > 0) AND a.k = 1",
                                  "none(n IN nodes(p) WHERE n.k = zero)",
                                  // The same walks judged by their relationships: none leaves or enters the hub.
                                  "all(r IN relationships(p) WHERE startNode(r).k <> 0 AND endNode(r).k <> 0)",
                                  "none(r IN relationships(p) WHERE endNode(r).k = zero)"}) {
      const auto result = execute_read(*g.graph,
                                       std::string("WITH 0 AS zero MATCH p = ") + search +
                                           "((a:N {k: 1})-[:E*]->(b:N)) WHERE " + condition +
                                           " RETURN DISTINCT a.k, b.k, length(p)",
                                       options);
      ASSERT_TRUE(result.has_value()) << search << " " << condition << ": " << result.error().message();
      EXPECT_EQ(pair_table(*result), want) << search << " " << condition;
      EXPECT_EQ(result->rows.size(), want.size()) << search << " " << condition;
    }
  }
}

// The names are made from the length alone, so two cases of equal length would clash even with
// different chords.
INSTANTIATE_TEST_SUITE_P(Chains, DetourPastTheCeiling,
                         ::testing::Values(DetourCase{14, {}}, DetourCase{24, {{3, 6}, {9, 7}, {15, 18}}}),
                         [](const auto& info) { return "hops_" + std::to_string(info.param.length); });

// Values are seed, nodes and relationships, from sparse (20 on 25 nodes) to dense (40 on 12). The
// seed alone names the test, so it may appear once.
INSTANTIATE_TEST_SUITE_P(RandomGraphs, AgainstBreadthFirstSearch,
                         ::testing::Values(OracleCase{1, 30, 35}, OracleCase{7, 40, 80}, OracleCase{42, 25, 20},
                                           OracleCase{2024, 12, 40}),
                         [](const auto& info) { return "seed_" + std::to_string(info.param.seed); });

TEST(ShortestPathSearch, APassedDeadlineIsAFailureNotNoPath) {
  const RandomPathGraph g = random_path_graph(3, 20, 60);
  executor::CypherExecutor ex;
  ex.graph = g.graph.get();
  // Already a second past when the search starts, so the outcome does not depend on how fast the
  // machine is.
  ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const executor::ResultRow row;
  const pattern::PatternMatcher m = pattern::matcher_for_row(ex, row, "shortestPath");
  // No type is set and the direction is Both, so the hop is not narrowed to one way of reading the
  // relationships.
  EdgePattern edge;
  edge.direction = EdgeDirection::Both;
  NodePattern start;
  NodePattern end;
  auto hop = pattern::make_hop_spec(m, edge, pattern::HopEnds{start, end}, nullptr, {});
  ASSERT_TRUE(hop.has_value()) << hop.error();
  pattern::ShortestPathSearch search;
  search.hop = std::move(*hop);
  // No upper bound on hops, so the deadline is what has to end this search.
  search.max_hops = std::nullopt;
  const auto walks = pattern::shortest_walks(m, search, node_of(*g.graph, "N", "v0"), node_of(*g.graph, "N", "v1"));
  ASSERT_FALSE(walks.has_value()) << walks->size() << " walks";
  // A timeout must come back as this error; an empty list of walks would read as "no path".
  EXPECT_EQ(walks.error(), pattern::kMatcherTimedOut);

  // The matcher made before is used again. The second call can succeed only if it sees the cleared
  // deadline, so a matcher that kept its own copy of the old one would fail here. An empty list
  // would also pass, as the check is for the absence of an error.
  ex.deadline.deadline.reset();
  const auto unbounded = pattern::shortest_walks(m, search, node_of(*g.graph, "N", "v0"), node_of(*g.graph, "N", "v1"));
  ASSERT_TRUE(unbounded.has_value()) << unbounded.error();
}

// With 12 nodes on either side there are 12 * 12 = 144 pairs, a node with itself included, which
// is over the budget of 100. The message must name the full 144, so the pairs are charged as a
// whole.
TEST(ShortestPathSearch, PairsOverTheBudgetFailBeforeAnySearch) {
  const RandomPathGraph g = random_path_graph(5, 12, 10);
  ExecuteOptions options;
  options.max_work_units = 100;
  const auto result = execute_read(*g.graph, "MATCH p = shortestPath((a:N)-[:E*]->(b:N)) RETURN count(p)", options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "Cypher execution error: Query produced 144 rows while executing shortestPath, exceeding the "
            "max_work_units budget of 100. Add a LIMIT clause or raise max_work_units.");
}

TEST(ShortestPathSearch, AnUnboundedSearchPastTheBudgetIsAFailureNotNoPath) {
  // Dense enough that the paths a condition refuses outgrow the budget long before they run out.
  const RandomPathGraph g = random_path_graph(2024, 12, 40);
  ExecuteOptions options;
  options.max_work_units = 1000;
  // The graph has 40 relationships and a path uses none twice, so no path is longer than 40 hops
  // and length(p) > 100 refuses them all. An empty result would be true but would hide that the
  // search was cut off by the budget.
  const auto result = execute_read(*g.graph,
                                   "MATCH p = shortestPath((a:N {k: 0})-[:E*]-(b:N {k: 1})) WHERE length(p) > 100 "
                                   "RETURN length(p)",
                                   options);
  ASSERT_FALSE(result.has_value()) << result->rows.size() << " rows";
  // Just the end of the message is compared, which leaves open the count at which the budget was
  // passed.
  EXPECT_TRUE(result.error().message().ends_with(
      " while executing shortestPath, exceeding the max_work_units budget of 1000. Add a LIMIT clause or raise "
      "max_work_units."))
      << result.error().message();
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
