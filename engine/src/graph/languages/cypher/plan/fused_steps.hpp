#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/owned.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The fused plan steps: a recognised run of syntax clauses that the planner replaces by one record a
// specialised operator runs whole. The syntax clause records they were made from are kept where the operator
// still needs them.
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
  Owned<MatchClause> match_clause;
  Owned<WhereClause> where_clause;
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
  Owned<MatchClause> match_clause;
  Owned<WithClause> with_clause;
  bool operator==(const OptionalMatchAggregate&) const = default;
};
struct VectorScoreTopK {
  Owned<ReturnClause> return_clause;
  std::uint64_t score_item_index = 0;
  Owned<Expression> score_call;
  bool descending = true;
  std::uint64_t limit = 0;
  bool non_null_only = false;
  bool operator==(const VectorScoreTopK&) const = default;
};
struct TextBm25TopK {
  Owned<ReturnClause> return_clause;
  std::uint64_t score_item_index = 0;
  Owned<Expression> score_call;
  std::vector<FusedSortKey> sort_keys;
  std::uint64_t limit = 0;
  bool operator==(const TextBm25TopK&) const = default;
};
struct MatchReturnAggregate {
  Owned<MatchClause> match_clause;
  Owned<ReturnClause> return_clause;
  std::optional<AggregateOrder> top_k;
  std::optional<AggregateOrder> candidate_emit;
  bool distinct_count = false;
  // None until the planner decides it.
  std::optional<CountedEnd> counted_end;
  bool operator==(const MatchReturnAggregate&) const = default;
};
struct MatchWithAggregate {
  Owned<MatchClause> match_clause;
  Owned<WithClause> with_clause;
  std::optional<Owned<MatchClause>> secondary_match;
  std::optional<AggregateTopK> top_k;
  bool distinct_count = false;
  // As for MatchReturnAggregate: always a group node here.
  std::optional<CountedEnd> counted_end;
  bool operator==(const MatchWithAggregate&) const = default;
};
struct OrderByTopK {
  Owned<ReturnClause> return_clause;
  std::vector<FusedSortKey> sort_keys;
  std::uint64_t limit = 0;
  bool operator==(const OrderByTopK&) const = default;
};
struct CountAll {
  std::string alias;
  bool operator==(const CountAll&) const = default;
};
struct CountAllEdges {
  std::string alias;
  bool operator==(const CountAllEdges&) const = default;
};
struct CountByType {
  std::string type_alias;
  std::string count_alias;
  bool type_as_list = false;
  bool operator==(const CountByType&) const = default;
};
struct CountEdgesByType {
  std::string type_alias;
  std::string count_alias;
  bool operator==(const CountEdgesByType&) const = default;
};
struct CountTypedNode {
  std::string node_type;
  std::string alias;
  bool operator==(const CountTypedNode&) const = default;
};
struct CountLabelUnion {
  std::vector<std::string> labels;
  std::string alias;
  bool operator==(const CountLabelUnion&) const = default;
};
struct CountTypedEdge {
  std::string edge_type;
  std::string alias;
  bool undirected = false;
  bool operator==(const CountTypedEdge&) const = default;
};
struct CountAnchoredEdges {
  datatypes::Value anchor_val;
  AnchorDirection anchor_direction = AnchorDirection::Outgoing;
  std::optional<std::vector<std::string>> edge_types;
  std::string alias;
  bool operator==(const CountAnchoredEdges&) const = default;
};
struct ChainPathCount {
  Owned<Pattern> pattern;
  bool overlapping_types = false;
  std::string alias;
  bool operator==(const ChainPathCount&) const = default;
};
struct ChainDistinctCount {
  Owned<Pattern> pattern;
  std::uint64_t target = 0;
  std::string alias;
  std::optional<ChainGroupKey> group;
  bool operator==(const ChainDistinctCount&) const = default;
};
struct ChainGroupedPathCount {
  Owned<Pattern> pattern;
  std::string alias;
  ChainGroupKey group;
  bool operator==(const ChainGroupedPathCount&) const = default;
};
struct NodeScanAggregate {
  Owned<MatchClause> match_clause;
  std::optional<Owned<Predicate>> where_predicate;
  Owned<ReturnClause> return_clause;
  bool operator==(const NodeScanAggregate&) const = default;
};
struct NodeScanTopK {
  Owned<MatchClause> match_clause;
  std::optional<Owned<Predicate>> where_predicate;
  Owned<ReturnClause> return_clause;
  std::vector<FusedSortKey> sort_keys;
  std::uint64_t limit = 0;
  bool operator==(const NodeScanTopK&) const = default;
};
struct SpatialJoin {
  std::string container_var;
  std::string probe_var;
  std::string container_type;
  std::string probe_type;
  SpatialProbeKind probe_kind = SpatialProbeKind::Location;
  std::optional<Owned<Predicate>> remainder;
  bool operator==(const SpatialJoin&) const = default;
};
struct ValidAtJoinClause {
  ValidAtJoin join;
  bool operator==(const ValidAtJoinClause&) const = default;
};
}  // namespace fused

}  // namespace tessel::graph::languages::cypher
