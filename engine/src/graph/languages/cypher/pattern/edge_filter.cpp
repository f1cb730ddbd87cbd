/*
 * Compiles a relationship predicate into a flat vector of nodes and tests relationships against
 * it. compile fills the vector through the recursive add; admits evaluates from node 0 through
 * test, which follows member indexes and hands property nodes to test_property. Answers have three
 * values, an empty optional standing for unknown, and only a definite true admits a relationship.
 * hop_peer_side supplies the side that the peer tests compare with, and has to agree with the
 * direction in which the hop is walked.
 */
#include "graph/languages/cypher/pattern/edge_filter.hpp"

#include <type_traits>
#include <variant>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/comparison.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/plan/rel_filter_peer.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace {

using datatypes::Value;
using Truth = std::optional<bool>;

// The comparison a WHERE makes for the operator; none for the text operators, which are no comparisons.
std::optional<ComparisonOp> comparison_of(EdgePropertyOp op) {
  // An empty result is what sends test_property to text_test, so a new operator must be placed on
  // the right side of this split.
  switch (op) {
    case EdgePropertyOp::Eq: return ComparisonOp::Equals;
    case EdgePropertyOp::Ne: return ComparisonOp::NotEquals;
    case EdgePropertyOp::Gt: return ComparisonOp::GreaterThan;
    case EdgePropertyOp::Ge: return ComparisonOp::GreaterThanEq;
    case EdgePropertyOp::Lt: return ComparisonOp::LessThan;
    case EdgePropertyOp::Le: return ComparisonOp::LessThanEq;
    case EdgePropertyOp::StartsWith:
    case EdgePropertyOp::Contains:
    case EdgePropertyOp::EndsWith: break;
  }
  return std::nullopt;
}

// STARTS WITH, CONTAINS and ENDS WITH as WHERE answers them: byte for byte on two texts, null for any other pair.
Truth text_test(const Value& stored, EdgePropertyOp op, const Value& value) {
  // Unknown rather than false: a Not around this test must stay unknown as well, and would turn a
  // false into a match.
  if (!stored.is(datatypes::ValueKind::String) || !value.is(datatypes::ValueKind::String)) return Truth();
  const std::string& text = stored.as_string();
  const std::string& part = value.as_string();
  if (op == EdgePropertyOp::StartsWith) return text.starts_with(part);
  if (op == EdgePropertyOp::EndsWith) return text.ends_with(part);
  // Contains is the operator left here, as the caller sends only the three text operators.
  return text.find(part) != std::string::npos;
}

}  // namespace

EdgeFilterTest::Side hop_peer_side(const RelEdgeFilter& filter, const NodePattern& before, const NodePattern& after,
                                   bool reaches_after) {
  const PeerPlace place = rel_filter_peer_place(filter.anchor, before.variable.has_value(), after.variable.has_value());
  // With neither end named the planner makes no end test, so the side is never read.
  const bool peer_is_after = place != PeerPlace::Before;
  // If the peer stands after the relationship and the hop walks towards that node, the peer is the
  // far end; walked the other way, the hop starts at the peer, which is then the near end. A peer
  // standing before gives the opposite answers.
  return peer_is_after == reaches_after ? EdgeFilterTest::Side::Far : EdgeFilterTest::Side::Near;
}

EdgeFilterTest EdgeFilterTest::compile(const RelEdgePredicate& predicate, Side peer) {
  EdgeFilterTest out;
  out.add(predicate, peer);
  return out;
}

// Appends the predicate and everything below it, and returns its index. A parent is placed before
// its members, so the root is node 0: Not(Or(A, B)) becomes Not at 0, Or at 1, A at 2 and B at 3,
// with members {1} for the Not and {2, 3} for the Or.
std::uint32_t EdgeFilterTest::add(const RelEdgePredicate& predicate, Side peer) {
  const auto at = static_cast<std::uint32_t>(nodes_.size());
  nodes_.emplace_back();
  // Members are added after the node and may move it: it is reached through its index after each.
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        Node& n = nodes_[at];
        if constexpr (std::is_same_v<T, rel_predicate::True>) {
          n.kind = Kind::True;
        } else if constexpr (std::is_same_v<T, rel_predicate::False>) {
          n.kind = Kind::False;
        } else if constexpr (std::is_same_v<T, rel_predicate::TypeIn>) {
          n.kind = Kind::TypeIn;
          for (const std::string& name : x.types) n.types.push_back(storage::InternedKey::from_name(name));
        } else if constexpr (std::is_same_v<T, rel_predicate::Property>) {
          n.kind = Kind::Property;
          n.op = x.op;
          // Both forms of the name are kept: the key finds a stored property, while the fallback
          // to built-in keys asks by name.
          n.property = x.prop;
          n.key = storage::InternedKey::from_name(x.prop);
          n.value = x.value;
        } else if constexpr (std::is_same_v<T, rel_predicate::PropertyIsNull>) {
          n.kind = Kind::PropertyIsNull;
          n.property = x.prop;
          n.key = storage::InternedKey::from_name(x.prop);
        } else if constexpr (std::is_same_v<T, rel_predicate::StartNodeIsPeer>) {
          n.kind = Kind::StartIsPeer;
          n.side = peer;
        } else if constexpr (std::is_same_v<T, rel_predicate::EndNodeIsPeer>) {
          n.kind = Kind::EndIsPeer;
          n.side = peer;
        } else if constexpr (std::is_same_v<T, rel_predicate::StartNodeIs>) {
          n.kind = Kind::StartIs;
          n.node = x.node;
        } else if constexpr (std::is_same_v<T, rel_predicate::EndNodeIs>) {
          n.kind = Kind::EndIs;
          n.node = x.node;
        } else if constexpr (std::is_same_v<T, rel_predicate::Not>) {
          n.kind = Kind::Not;
          const std::uint32_t member = add(*x.member, peer);
          nodes_[at].members.push_back(member);
        } else {
          // And and Or differ only in kind here. Members keep the predicate's order, which is the
          // order test evaluates them in.
          n.kind = std::is_same_v<T, rel_predicate::And> ? Kind::And : Kind::Or;
          for (const RelEdgePredicate& member : x.members) {
            const std::uint32_t index = add(member, peer);
            nodes_[at].members.push_back(index);
          }
        }
      },
      predicate.v);
  return at;
}

bool EdgeFilterTest::admits(const dir_graph::DirGraph& graph, const storage::EdgeReference& edge, NodeIndex near,
                            NodeIndex far) const {
  // A filter without nodes admits every relationship. Comparing with true rejects unknown along
  // with false.
  return nodes_.empty() || test(0, graph, edge, near, far) == true;
}

std::optional<bool> EdgeFilterTest::test_property(const Node& node, const dir_graph::DirGraph& graph,
                                                  const storage::EdgeReference& edge) const {
  // The walk may already carry the record; storage is asked by index only when it does not.
  const storage::EdgeRecord* record =
      edge.record != nullptr ? edge.record : storage::storage_edge_weight(graph_backend(graph), edge.index);
  const Value* stored = record != nullptr ? storage::edge_record_property(*record, node.key) : nullptr;
  // Only a property the relationship does not store falls back to the built-in keys (its id, type, ends).
  Value builtin;
  if (stored == nullptr && record != nullptr) {
    builtin = executor::expression::relationship_property_by_name(
        graph, executor::EdgeBinding{std::nullopt, edge.source, edge.target, edge.index}, node.property);
    // The value is declared outside this block because the pointer to it is used until the end of
    // the method.
    stored = &builtin;
  }
  // A null test always has a definite answer, so it must come before the line that turns a missing
  // value into unknown. A relationship without a record counts as null here.
  if (node.kind == Kind::PropertyIsNull) return stored == nullptr || stored->is_null();
  if (stored == nullptr) return Truth();
  const std::optional<ComparisonOp> comparison = comparison_of(node.op);
  if (!comparison) return text_test(*stored, node.op, node.value);
  // Only a regular expression can make the comparison fail, and no filter holds one (so it needs no cache).
  const auto answer = executor::expression::evaluate_comparison(*stored, *comparison, node.value, nullptr);
  // A failed comparison becomes unknown, so neither the test nor its negation admits the
  // relationship.
  return answer ? *answer : Truth();
}

std::optional<bool> EdgeFilterTest::test(std::uint32_t at, const dir_graph::DirGraph& graph,
                                         const storage::EdgeReference& edge, NodeIndex near, NodeIndex far) const {
  const Node& node = nodes_[at];
  switch (node.kind) {
    case Kind::True: return true;
    case Kind::False: return false;
    // An empty type list matches nothing.
    case Kind::TypeIn:
      for (const storage::InternedKey type : node.types)
        if (type == edge.connection_type) return true;
      return false;
    case Kind::Property:
    case Kind::PropertyIsNull: return test_property(node, graph, edge);
    // Source and target belong to the relationship, near and far to the walk. A relationship from
    // 3 to 7 walked from 7 has near 7 and far 3, so its source equals the peer when the peer is on
    // the far side.
    case Kind::StartIsPeer: return edge.source == (node.side == Side::Near ? near : far);
    case Kind::EndIsPeer: return edge.target == (node.side == Side::Near ? near : far);
    case Kind::StartIs: return edge.source == node.node;
    case Kind::EndIs: return edge.target == node.node;
    case Kind::Not: {
      const Truth inner = test(node.members.front(), graph, edge, near, far);
      // Not of unknown is unknown; negating only a present value keeps it so.
      return inner ? Truth(!*inner) : Truth();
    }
    case Kind::And:
    case Kind::Or: {
      // And stops at the first false member, Or at the first true one; an unknown member leaves the answer
      // unknown unless a later member decides it.
      const bool decisive = node.kind == Kind::Or;
      bool unknown = false;
      for (const std::uint32_t member : node.members) {
        const Truth t = test(member, graph, edge, near, far);
        // An empty optional equals neither bool, so an unknown member never stops the loop.
        if (t == decisive) return decisive;
        unknown = unknown || !t;
      }
      // With no members the loop is skipped: And gives true and Or gives false.
      return unknown ? Truth() : Truth(!decisive);
    }
  }
  return Truth();
}

}  // namespace tessel::graph::languages::cypher::pattern
