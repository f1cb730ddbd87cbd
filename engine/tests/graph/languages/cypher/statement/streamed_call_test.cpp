#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/disk/type_index.hpp"

// A statement opening with a graph-algorithm CALL streams the algorithm's rows into what consumes them, a slice
// of rows at a time. The graph here holds several slices of functions, so that rankings, ties and groups cross
// slice boundaries. Each statement must give exactly what the clause-by-clause run gives (a work budget keeps
// a statement off the streamed road, and with the fusions off ORDER BY ... LIMIT sorts every row), and a
// consumer that keeps few rows must pass under a memory bound that the rows of the CALL alone exceed.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

constexpr std::size_t kFunctions = 40'000;  // about ten slices of rows

dir_graph::SharedGraph call_graph() {
  Draw draw(92);
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> functions;
  for (std::size_t i = 0; i < kFunctions; ++i)
    functions.push_back({Value::string("fn:" + std::to_string(i)), Value::string("name" + std::to_string(i % 7))});
  auto added =
      mutation::add_nodes_batch(graph, frame_of({"id", "name"}, std::move(functions)), "Function", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  // The functions in the order they were added, which is their number.
  const auto listed = storage::disk::type_indices_get(graph_type_indices(graph), "Function");
  if (!listed) throw std::runtime_error("no Function nodes");
  const std::vector<NodeIndex> nodes = storage::disk::type_indices_view_to_vec(*listed);
  if (nodes.size() != kFunctions || storage::storage_node_id(graph_backend(graph), nodes.back()) !=
                                        Value::string("fn:" + std::to_string(kFunctions - 1)))
    throw std::runtime_error("the functions are not listed in the order they were added");
  // Few calls per function: small degrees tie often, and some functions stay apart as components of their own.
  for (std::size_t c = 0; c < 2 * kFunctions; ++c)
    add_edge(graph, nodes[draw.below(kFunctions)], nodes[draw.below(kFunctions)], "CALLS");
  return graph_handle;
}

const DirGraph& shared_graph() {
  static const dir_graph::SharedGraph graph = call_graph();
  return *graph;
}

// The clause-by-clause run: under a work budget the CALL answers all its rows before the next clause runs.
ExecuteOptions clause_by_clause(std::optional<std::uint64_t> bound = std::nullopt) {
  ExecuteOptions options;
  options.max_work_units = std::uint64_t{1} << 40;
  options.fusions_off = true;
  options.max_materialised_bytes = bound;
  return options;
}

ExecuteOptions bounded(std::uint64_t bound) {
  ExecuteOptions options;
  options.max_materialised_bytes = bound;
  return options;
}

struct Answered {
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  std::string error;
};

Answered run(std::string_view text, const ExecuteOptions& options, bool ordered) {
  const auto result = execute_read(shared_graph(), text, options);
  if (!result) return {{}, {}, result.error().message()};
  std::vector<std::string> rows = shown_rows(*result);
  if (!ordered) std::sort(rows.begin(), rows.end());
  return {result->columns, std::move(rows), ""};
}

struct StreamCase {
  std::string label;
  std::string text;
  bool ordered = true;  // the statement fixes the row order
  bool fails = false;   // both runs fail, with the same text
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.text; }

class StreamedCall : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedCall, GivesTheRowsOfTheClauseByClauseRun) {
  const StreamCase& c = GetParam();
  const Answered want = run(c.text, clause_by_clause(), c.ordered);
  const Answered got = run(c.text, {}, c.ordered);
  if (c.fails) {
    EXPECT_NE(want.error, "");
  } else {
    ASSERT_EQ(want.error, "");
    ASSERT_FALSE(want.rows.empty());
  }
  EXPECT_EQ(got.error, want.error);
  EXPECT_EQ(got.columns, want.columns);
  EXPECT_EQ(got.rows, want.rows);
}

// Small degrees tie often, so ties across slices decide the kept rows by arrival.
INSTANTIATE_TEST_SUITE_P(
    Statements, StreamedCall,
    ::testing::Values(
        StreamCase{"count_of_every_row", "CALL pagerank() YIELD node, score RETURN count(*) AS n"},
        StreamCase{"sum_and_extremes", "CALL pagerank() YIELD node, score RETURN sum(score) AS s, min(score), max(score)"},
        StreamCase{"best_scores", "CALL pagerank() YIELD node, score RETURN node.id AS id, score ORDER BY score DESC LIMIT 7"},
        StreamCase{"tied_scores_keep_arrival_order",
                   "CALL degree() YIELD node, score RETURN node.id AS id, score ORDER BY score DESC LIMIT 40"},
        StreamCase{"more_kept_rows_than_a_slice",
                   "CALL degree({normalized: false}) YIELD node, score RETURN node.id AS id, score ORDER BY score "
                   "LIMIT 6000"},
        // Every slice outranks the one before it, so the rows it pushes out pile up and are dropped.
        StreamCase{"later_slices_push_out_earlier_rows",
                   "CALL pagerank() YIELD node, score RETURN node.id AS id ORDER BY toInteger(substring(node.id, 3)) "
                   "DESC LIMIT 7"},
        StreamCase{"key_read_from_the_node", "CALL pagerank() YIELD node, score RETURN score ORDER BY node.id DESC LIMIT 3"},
        StreamCase{"filter_then_count",
                   "CALL pagerank() YIELD node, score WITH node, score WHERE score > 0.0001 RETURN count(*) AS n"},
        StreamCase{"yield_where_then_rows",
                   "CALL degree({normalized: false}) YIELD node, score WHERE score > 5 RETURN node.id AS id, score", false},
        StreamCase{"projection_filter_then_groups",
                   "CALL degree({normalized: false}) YIELD node, score WITH node.name AS name, score WHERE score >= 3 "
                   "RETURN name, count(*) AS n, sum(score) AS total ORDER BY n DESC LIMIT 3"},
        StreamCase{"two_filters_then_ranking",
                   "CALL pagerank() YIELD node, score WITH node, score WHERE score > 0.00005 WITH node, score * 2 AS "
                   "doubled WHERE node.name <> 'name3' RETURN node.id AS id, doubled ORDER BY doubled DESC LIMIT 5"},
        StreamCase{"filter_then_ordered_rows",
                   "CALL k_core() YIELD node, coreness WITH node, coreness WHERE coreness >= 3 RETURN node.id AS id "
                   "ORDER BY id"},
        StreamCase{"largest_components",
                   "CALL connected_components() YIELD node, component RETURN component, count(*) AS size ORDER BY "
                   "size DESC, component LIMIT 4"},
        StreamCase{"community_rows_of_every_level",
                   "CALL louvain() YIELD node, community, level RETURN level, count(*) AS n, count(DISTINCT "
                   "community) AS c ORDER BY level"},
        StreamCase{"aliased_columns",
                   "CALL pagerank() YIELD node AS f, score AS rank WITH f, rank WHERE rank > 0.0001 RETURN "
                   "count(f) AS n"},
        StreamCase{"one_row_answer", "CALL triangle_count() YIELD triangles WITH triangles WHERE triangles >= 0 "
                                     "RETURN triangles"},
        StreamCase{"no_row_counts_zero",
                   "CALL pagerank({where: 'n.name = \"none\"'}) YIELD node, score RETURN count(*) AS n"},
        // A plain RETURN right after the CALL runs slice by slice; so does one before a LIMIT, which stops the
        // slices once enough rows are kept, and a LIMIT right after the row-local clauses does the same.
        StreamCase{"plain_return_of_every_row",
                   "CALL degree({normalized: false}) YIELD node, score RETURN node.id AS id, score"},
        StreamCase{"plain_return_limited_past_a_slice",
                   "CALL pagerank() YIELD node, score RETURN node.id AS id, score LIMIT 5000"},
        StreamCase{"filter_then_return_skip_and_limit_across_slices",
                   "CALL degree({normalized: false}) YIELD node, score WITH node, score WHERE score > 2 RETURN "
                   "node.id AS id, score SKIP 4000 LIMIT 300"},
        StreamCase{"limit_after_a_with",
                   "CALL pagerank() YIELD node AS f, score WITH f, score LIMIT 10 RETURN f.id AS id, score"},
        StreamCase{"limit_past_every_row",
                   "CALL connected_components() YIELD node, component RETURN component, node.id AS id LIMIT 90000"},
        // A WITH passing a node on by name: whatever reads the node after it reads the same node value.
        StreamCase{"node_passed_on_then_returned_whole",
                   "CALL degree({normalized: false}) YIELD node, score WITH node AS f, score WHERE score > 6 RETURN f, "
                   "score ORDER BY f.id LIMIT 5"},
        StreamCase{"node_passed_on_then_grouped",
                   "CALL k_core() YIELD node, coreness WITH node, coreness WHERE coreness >= 2 RETURN coreness, "
                   "collect(node)[0] AS first, count(node) AS n ORDER BY coreness"},
        StreamCase{"node_passed_on_then_star",
                   "CALL degree({normalized: false}) YIELD node, score WITH score, node WHERE score > 6 RETURN * LIMIT 4"},
        StreamCase{"failing_filter", "CALL pagerank() YIELD node, score WITH node, score WHERE toInteger(score) / 0 > 1 "
                                     "RETURN count(*) AS n", true, true},
        StreamCase{"unknown_yield_column", "CALL pagerank() YIELD node, rank RETURN count(*) AS n", true, true}),
    [](const auto& info) { return case_name(info.param.label); });

// No row reaches the clauses after the CALL: they still answer their columns, as clause by clause.
TEST(StreamedCallWithoutRows, KeepsTheColumnsOfTheClausesAfterIt) {
  constexpr std::string_view kText =
      "CALL pagerank({where: 'n.name = \"none\"'}) YIELD node, score WITH node, score WHERE score > 0 RETURN node.id "
      "AS id, score";
  const Answered want = run(kText, clause_by_clause(), true);
  const Answered got = run(kText, {}, true);
  ASSERT_EQ(want.error, "");
  EXPECT_EQ(want.columns, (std::vector<std::string>{"id", "score"}));
  EXPECT_EQ(got.columns, want.columns);
  EXPECT_TRUE(got.rows.empty());
}

// LIMIT 0 after the CALL keeps no row, and the columns still come from the clauses that would make them.
TEST(StreamedCallWithoutRows, LimitZeroKeepsTheColumns) {
  constexpr std::string_view kText = "CALL pagerank() YIELD node, score RETURN node.id AS id, score LIMIT 0";
  const Answered want = run(kText, clause_by_clause(), true);
  const Answered got = run(kText, {}, true);
  ASSERT_EQ(want.error, "");
  EXPECT_EQ(want.columns, (std::vector<std::string>{"id", "score"}));
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.columns, want.columns);
  EXPECT_TRUE(got.rows.empty());
}

std::string ceiling_text(std::uint64_t bound, std::string_view operation) {
  return "Cypher execution error: Query held more than " + std::to_string(bound) +
         " bytes of intermediate results while executing " + std::string(operation) +
         ", the memory ceiling of each row set, list or string a statement builds. Narrow the query: add a LIMIT "
         "clause, anchor the pattern on fewer start nodes, bound variable-length relationships (e.g. [*1..3]) or "
         "aggregate before expanding further, or raise the ceiling with --max-intermediate-bytes BYTES.";
}

// Above what one slice of rows holds after a WITH or RETURN, below the rows of the whole CALL.
constexpr std::uint64_t kBetweenSliceAndCall = 4'000'000;

struct BoundCase {
  std::string label;
  std::string text;
  std::vector<std::string> columns;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.text; }

class StreamedCallUnderBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(StreamedCallUnderBound, PassesWhereHoldingEveryRowFails) {
  const BoundCase& c = GetParam();
  EXPECT_EQ(run(c.text, clause_by_clause(kBetweenSliceAndCall), true).error, ceiling_text(kBetweenSliceAndCall, "Call"));
  const Answered got = run(c.text, bounded(kBetweenSliceAndCall), true);
  ASSERT_EQ(got.error, "");
  const Answered want = run(c.text, clause_by_clause(), true);
  ASSERT_FALSE(want.rows.empty());
  EXPECT_EQ(got.columns, c.columns);
  EXPECT_EQ(got.rows, want.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Consumers, StreamedCallUnderBound,
    ::testing::Values(
        BoundCase{"count", "CALL pagerank() YIELD node, score RETURN count(*) AS n", {"n"}},
        BoundCase{"ranking",
                  "CALL pagerank() YIELD node, score RETURN node.id AS id, score ORDER BY score DESC LIMIT 10",
                  {"id", "score"}},
        BoundCase{"filter_then_count",
                  "CALL pagerank() YIELD node, score WITH node, score WHERE score > 0.0001 RETURN count(*) AS n",
                  {"n"}},
        BoundCase{"limited_plain_return",
                  "CALL pagerank() YIELD node, score RETURN node.id AS id, score LIMIT 10", {"id", "score"}},
        BoundCase{"limit_after_a_filter_keeping_many_rows",
                  "CALL pagerank() YIELD node, score WITH node, score WHERE score > 0 RETURN node.id AS id LIMIT 20",
                  {"id"}},
        BoundCase{"filter_keeping_few_rows",
                  "CALL pagerank() YIELD node, score WITH node, score WHERE score > 0.0001 RETURN node.id AS id ORDER "
                  "BY id",
                  {"id"}}),
    [](const auto& info) { return case_name(info.param.label); });

struct StreamedCallRefusalCase {
  std::string label;
  std::string text;
  std::uint64_t bound;
  std::string operation;
};

void PrintTo(const StreamedCallRefusalCase& c, std::ostream* out) { *out << c.text; }

class StreamedCallRefusal : public ::testing::TestWithParam<StreamedCallRefusalCase> {};

// What the streamed road holds is held to the bound too: the algorithm's arrays, and the rows a filter keeps.
TEST_P(StreamedCallRefusal, NamesTheStepThatHeldTooMuch) {
  const StreamedCallRefusalCase& c = GetParam();
  EXPECT_EQ(run(c.text, bounded(c.bound), true).error, ceiling_text(c.bound, c.operation));
}

INSTANTIATE_TEST_SUITE_P(
    Holdings, StreamedCallRefusal,
    ::testing::Values(
        // 40,000 scores of 16 bytes.
        StreamedCallRefusalCase{"arrays_of_the_algorithm", "CALL pagerank() YIELD node, score RETURN count(*) AS n", 100'000, "Call"},
        StreamedCallRefusalCase{"rows_a_filter_keeps",
                    "CALL pagerank() YIELD node, score WITH node, score WHERE score > 0 RETURN node.id AS id",
                    kBetweenSliceAndCall, "With"},
        StreamedCallRefusalCase{"rows_a_yield_filter_keeps",
                    "CALL pagerank() YIELD node, score WHERE score > 0 RETURN node.id AS id", kBetweenSliceAndCall,
                    "Where"}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
