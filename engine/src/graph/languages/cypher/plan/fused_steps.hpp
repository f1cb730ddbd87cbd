#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/owned.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"
#include "graph/languages/cypher/plan/step_match.hpp"
#include "graph/languages/cypher/plan/step_projection.hpp"

// The fused plan steps: a recognised run of syntax clauses that the planner replaces by one record a
// specialised operator runs whole. A step holds no clause: its fusion rule records what the step runs in the
// plan's own terms (a `StepMatch` for the patterns it matches and their condition, a `StepProjection` for the
// items it projects under their column names, sort keys and limits), and the operator reads those records.
//
// A fused step describes itself here and in fused_steps.cpp: `label` (its line in EXPLAIN, and the name budget
// and error texts give it), `render` (its structural one-line form) and, where EXPLAIN says more than the label,
// `explain_operation`. What its operator does is declared with the operators (fused_step_run.hpp) and defined
// in the operator's file. The statement driver, the labels and EXPLAIN ask the step through these and list no
// step by name. A statement read at an instant runs the plan it was planned as, whatever row filter that
// instant installs: every step's operator tests each record it reads against the installed filter, and leaves
// the stored counts, tables and adjacency shortcuts that know nothing of one while a filter is installed. Each
// step says so with `kTestsRowsUnderFilter = true`, which `FusedSteps` requires of every step it lists.
// `kStartsFromOneRow` and `kExtendsRows` tell the pipeline how the step meets no rows, as for the syntax
// clauses it stands for. A new fused step is a record here, listed in `FusedSteps`, made by its planner pass,
// described in fused_steps.cpp and run by its operator.
namespace tessel::graph::languages::cypher {

struct FusedSortKey {
  Owned<Expression> expression;
  bool ascending = true;
  NullsOrder nulls;
  std::optional<std::uint64_t> return_item;
  bool operator==(const FusedSortKey&) const = default;
};

struct AggregateTopK {
  std::uint64_t limit = 0;
  bool descending = false;
  bool operator==(const AggregateTopK&) const = default;
};

// The order a fused aggregate's output is cut by: the RETURN item whose count orders it, the direction and the
// number of groups kept.
struct AggregateOrder {
  std::uint64_t item = 0;
  bool descending = false;
  std::uint64_t limit = 0;
  bool operator==(const AggregateOrder&) const = default;
};

// Where a fused MATCH aggregate counts from, decided by the planner once the passes have made the pattern final.
struct CountedEnd {
  // The node every count runs from: the group node (the one variable the grouping keys read) or, for a count
  // without keys, the first named end.
  std::string variable;
  // The pattern turned so that this node comes first, when it is the pattern's last node; none when the count
  // runs the pattern as written.
  std::optional<Owned<Pattern>> reversed_pattern;
  // The relationship filters of the step's hints, placed on the turned pattern; empty when it is not turned.
  std::vector<PlacedEdgeFilter> reversed_filters;
  bool operator==(const CountedEnd&) const = default;
};

struct ChainGroupKey {
  std::uint64_t position = 0;
  Owned<Expression> key;
  std::string key_alias;
  bool key_first = false;
  bool operator==(const ChainGroupKey&) const = default;
};

struct ValidAtJoin {
  Owned<StepMatch> match;
  // The condition the join was made from, tested on the joined rows when the match has none of its own.
  Owned<Predicate> condition;
  std::string var;
  std::string label;
  Owned<Expression> instant;
  std::optional<std::pair<std::string, std::string>> named_bounds;
  std::optional<Owned<Predicate>> residual;
  std::optional<std::string> count_alias;
  bool operator==(const ValidAtJoin&) const = default;
};

// The graph structure's edge direction.
enum class AnchorDirection : std::uint8_t { Outgoing, Incoming };
enum class SpatialProbeKind : std::uint8_t { Location, Centroid };

namespace fused {
struct OptionalMatchAggregate {
  static constexpr bool kTestsRowsUnderFilter = true;
  Owned<StepMatch> match;
  // The WITH's or RETURN's items; its condition is tested on the aggregated rows.
  Owned<StepProjection> projection;
  // A WITH: a later clause sees its items alone. A RETURN's rows keep the grouping items' variables, which an
  // ORDER BY after it may read.
  bool ends_scope = false;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const OptionalMatchAggregate&) const = default;
};
struct VectorScoreTopK {
  // Opens a statement, as the RETURN it replaced would, on one empty row.
  static constexpr bool kStartsFromOneRow = true;
  // Scores only the rows it is given; its retrieval over a label ranks only the admitted nodes, a text score
  // measured against the documents valid at the statement's instant.
  static constexpr bool kTestsRowsUnderFilter = true;
  // EXPLAIN's line names the scoring method the text asks for as well.
  std::string explain_operation() const;
  Owned<StepProjection> projection;
  std::uint64_t score_item_index = 0;
  Owned<Expression> score_call;
  bool descending = true;
  std::uint64_t limit = 0;
  bool non_null_only = false;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const VectorScoreTopK&) const = default;
};
struct TextBm25TopK {
  // Opens a statement, as the RETURN it replaced would, on one empty row.
  static constexpr bool kStartsFromOneRow = true;
  // Scores only the rows it is given; its retrieval over a label ranks only the admitted nodes, a text score
  // measured against the documents valid at the statement's instant.
  static constexpr bool kTestsRowsUnderFilter = true;
  Owned<StepProjection> projection;
  std::uint64_t score_item_index = 0;
  Owned<Expression> score_call;
  std::vector<FusedSortKey> sort_keys;
  std::uint64_t limit = 0;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const TextBm25TopK&) const = default;
};
struct MatchReturnAggregate {
  static constexpr bool kTestsRowsUnderFilter = true;
  Owned<StepMatch> match;
  Owned<StepProjection> projection;
  std::optional<AggregateOrder> top_k;
  std::optional<AggregateOrder> candidate_emit;
  bool distinct_count = false;
  // None until the planner decides it.
  std::optional<CountedEnd> counted_end;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const MatchReturnAggregate&) const = default;
};
struct MatchWithAggregate {
  static constexpr bool kTestsRowsUnderFilter = true;
  Owned<StepMatch> match;
  // The WITH's items; its condition is tested on the aggregated rows.
  Owned<StepProjection> projection;
  std::optional<AggregateTopK> top_k;
  bool distinct_count = false;
  // As for MatchReturnAggregate: always a group node here.
  std::optional<CountedEnd> counted_end;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const MatchWithAggregate&) const = default;
};
struct OrderByTopK {
  static constexpr bool kTestsRowsUnderFilter = true;
  // Opens a statement, as the RETURN it replaced would, on one empty row.
  static constexpr bool kStartsFromOneRow = true;
  Owned<StepProjection> projection;
  std::vector<FusedSortKey> sort_keys;
  std::uint64_t limit = 0;
  // It projects its rows as its RETURN does: the walks over a statement's projections read that projection.
  const StepProjection* projected() const { return &*projection; }
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const OrderByTopK&) const = default;
};
// The counts a whole graph, a label, a relationship type or an anchor's relationships answer without making
// a row. Each kind is its own fields and one shape over them, `CountStep`: the kind, the filter flag, its
// EXPLAIN line and structural form (written per kind in fused_steps.cpp) and its equality.
enum class CountKind : std::uint8_t { All, AllEdges, ByType, EdgesByType, TypedNode, LabelUnion, TypedEdge, AnchoredEdges };

struct CountAllFields {
  std::string alias;
  bool operator==(const CountAllFields&) const = default;
};
struct CountAllEdgesFields {
  std::string alias;
  bool operator==(const CountAllEdgesFields&) const = default;
};
struct CountByTypeFields {
  std::string type_alias;
  std::string count_alias;
  bool type_as_list = false;
  bool operator==(const CountByTypeFields&) const = default;
};
struct CountEdgesByTypeFields {
  std::string type_alias;
  std::string count_alias;
  bool operator==(const CountEdgesByTypeFields&) const = default;
};
struct CountTypedNodeFields {
  std::string node_type;
  std::string alias;
  bool operator==(const CountTypedNodeFields&) const = default;
};
struct CountLabelUnionFields {
  std::vector<std::string> labels;
  std::string alias;
  bool operator==(const CountLabelUnionFields&) const = default;
};
struct CountTypedEdgeFields {
  std::string edge_type;
  std::string alias;
  bool undirected = false;
  bool operator==(const CountTypedEdgeFields&) const = default;
};
struct CountAnchoredEdgesFields {
  datatypes::Value anchor_val;
  AnchorDirection anchor_direction = AnchorDirection::Outgoing;
  std::optional<std::vector<std::string>> edge_types;
  std::string alias;
  bool operator==(const CountAnchoredEdgesFields&) const = default;
};

// Made as its fields are (`CountAll{alias}`); instantiated for the kinds below in fused_steps.cpp.
template <CountKind Kind, typename Fields>
struct CountStep : Fields {
  static constexpr CountKind kKind = Kind;
  // The guarded counts answer under a filter from the endpoint indexes or by testing each record.
  static constexpr bool kTestsRowsUnderFilter = true;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const CountStep&) const = default;
};
using CountAll = CountStep<CountKind::All, CountAllFields>;
using CountAllEdges = CountStep<CountKind::AllEdges, CountAllEdgesFields>;
using CountByType = CountStep<CountKind::ByType, CountByTypeFields>;
using CountEdgesByType = CountStep<CountKind::EdgesByType, CountEdgesByTypeFields>;
using CountTypedNode = CountStep<CountKind::TypedNode, CountTypedNodeFields>;
using CountLabelUnion = CountStep<CountKind::LabelUnion, CountLabelUnionFields>;
using CountTypedEdge = CountStep<CountKind::TypedEdge, CountTypedEdgeFields>;
using CountAnchoredEdges = CountStep<CountKind::AnchoredEdges, CountAnchoredEdgesFields>;

struct ChainPathCount {
  static constexpr bool kTestsRowsUnderFilter = true;
  Owned<Pattern> pattern;
  bool overlapping_types = false;
  std::string alias;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const ChainPathCount&) const = default;
};
struct ChainDistinctCount {
  static constexpr bool kTestsRowsUnderFilter = true;
  Owned<Pattern> pattern;
  std::uint64_t target = 0;
  std::string alias;
  std::optional<ChainGroupKey> group;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const ChainDistinctCount&) const = default;
};
struct ChainGroupedPathCount {
  static constexpr bool kTestsRowsUnderFilter = true;
  Owned<Pattern> pattern;
  std::string alias;
  ChainGroupKey group;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const ChainGroupedPathCount&) const = default;
};
// MATCH of one variable-length relationship between two nodes, then RETURN count(*): the paths are walked depth
// first from every start node and counted, none made into a row.
struct VarLengthPathCount {
  static constexpr bool kTestsRowsUnderFilter = true;
  Owned<Pattern> pattern;
  std::string alias;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const VarLengthPathCount&) const = default;
};
struct NodeScanAggregate {
  static constexpr bool kTestsRowsUnderFilter = true;
  // The scanned node's pattern; its condition is `where_predicate`.
  Owned<StepMatch> match;
  std::optional<Owned<Predicate>> where_predicate;
  Owned<StepProjection> projection;
  std::string label() const;
  void render(std::string& out) const;
  const StepMatch* scanned_match() const { return &*match; }
  bool operator==(const NodeScanAggregate&) const = default;
};
struct NodeScanTopK {
  static constexpr bool kTestsRowsUnderFilter = true;
  // The scanned node's pattern; its condition is `where_predicate`.
  Owned<StepMatch> match;
  std::optional<Owned<Predicate>> where_predicate;
  Owned<StepProjection> projection;
  std::vector<FusedSortKey> sort_keys;
  std::uint64_t limit = 0;
  std::string label() const;
  void render(std::string& out) const;
  const StepMatch* scanned_match() const { return &*match; }
  bool operator==(const NodeScanTopK&) const = default;
};
struct SpatialJoin {
  // Extends the rows that reach it, as a MATCH does: no row makes no row.
  static constexpr bool kExtendsRows = true;
  // Its two label scans test each node against the installed filter.
  static constexpr bool kTestsRowsUnderFilter = true;
  std::string container_var;
  std::string probe_var;
  std::string container_type;
  std::string probe_type;
  SpatialProbeKind probe_kind = SpatialProbeKind::Location;
  std::optional<Owned<Predicate>> remainder;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const SpatialJoin&) const = default;
};
struct ValidAtJoinClause {
  static constexpr bool kTestsRowsUnderFilter = true;
  // Extends the rows that reach it, as a MATCH does: no row makes no row.
  static constexpr bool kExtendsRows = true;
  ValidAtJoin join;
  std::string label() const;
  void render(std::string& out) const;
  bool operator==(const ValidAtJoinClause&) const = default;
};
}  // namespace fused

template <typename... Steps>
struct FusedStepList {};

// Every fused step; the plan's steps hold one of them or a syntax clause.
using FusedSteps =
    FusedStepList<fused::OptionalMatchAggregate, fused::VectorScoreTopK, fused::TextBm25TopK,
                  fused::MatchReturnAggregate, fused::MatchWithAggregate, fused::OrderByTopK, fused::CountAll,
                  fused::CountAllEdges, fused::CountByType, fused::CountEdgesByType, fused::CountTypedNode,
                  fused::CountLabelUnion, fused::CountTypedEdge, fused::CountAnchoredEdges, fused::ChainPathCount,
                  fused::ChainDistinctCount, fused::ChainGroupedPathCount, fused::NodeScanAggregate,
                  fused::NodeScanTopK, fused::SpatialJoin, fused::ValidAtJoinClause, fused::VarLengthPathCount>;

}  // namespace tessel::graph::languages::cypher
