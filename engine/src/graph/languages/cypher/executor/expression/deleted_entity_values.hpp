#pragma once

#include <cstdint>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

// A node or relationship value taken while its entity lived keeps the entity's labels or type and its slot.
// Once the statement deletes the entity, the slot goes to the next one it creates, and such a value would
// pass for that newcomer: a node value of the same type would let SET and REMOVE write the newcomer, DELETE
// delete it and refreshing show it, and either value would equal the newcomer's, so that DISTINCT, grouping
// and set operations took the two for one. So a step that deletes turns every value of a deleted entity that
// its rows still carry (in a column, a list, a map or a path) into a deleted entity's form: a node value
// keeps its slot and labels but loses its properties (bound_node_value.hpp), so that writes through it are
// refused with the type it had; a relationship value becomes the reference a binding of it reads as
// (relationship_access.hpp). It does so before anything else can run and take a freed slot.
//
// Node and path bindings need no rewrite: they are stamped and checked where they are read.
namespace tessel::graph::languages::cypher::executor::expression {

// The entities the statement deleted since the point this was made at, for values taken at that point.
// `catch_up` takes in what was deleted since its last call, so that a value held through many deleting
// steps is checked against a local set, without the tracker's lock.
class DeletedSince {
 public:
  explicit DeletedSince(const IdentityTracker& tracker);

  // Whether anything was deleted since the last call (or since the point, at the first).
  bool catch_up();

  // Rewrites the values of deleted entities inside the value, the row's projected values or each row's; a
  // value holding none is left untouched. Call catch_up first: what it has not taken in stays as it is.
  void forget_in(datatypes::Value& value) const;
  void forget_in(ResultRow& row) const;
  void forget_in(std::vector<ResultRow>& rows) const;

 private:
  // A node of a freed slot, unless the value is a deleted node's already.
  bool node_gone(const datatypes::NodeValue& node) const;
  // A complete value stamped by this statement at an earlier generation of its slot. A reference is a
  // deleted relationship's form already; a value without this statement's stamp cannot be told apart.
  bool relationship_gone(const datatypes::RelValue& rel) const;
  bool holds_gone(const datatypes::Value& value) const;
  datatypes::Value node_of_reference(NodeIndex slot) const;

  const IdentityTracker& tracker_;
  const std::uint32_t origin_node_deletions_;
  std::uint32_t node_deletions_seen_;
  std::uint64_t retirements_seen_;
  hashing::FlatHashSet<NodeIndex> freed_slots_;
  hashing::FlatHashSet<EdgeIndex> retired_edges_;
};

// Whether a Node value names a node this statement deleted: the deleted form (no properties) of a slot that
// lost a node during the statement. A value without properties from anywhere else still names its slot's node.
bool names_deleted_node(const IdentityTracker* tracker, const datatypes::NodeValue& node);

}  // namespace tessel::graph::languages::cypher::executor::expression
