/*
 * Finds and rewrites values that still show a node or relationship the statement has deleted,
 * working from two local sets filled out of the identity tracker. catch_up fills the sets and
 * moves the marks that say how far the tracker has been read. The forget_in overloads then go from
 * rows to projected values and down through lists, maps and paths, testing single entities with
 * node_gone and relationship_gone. A change that catch_up has not taken in is invisible to them,
 * so it has to run first.
 */
#include "graph/languages/cypher/executor/expression/deleted_entity_values.hpp"

#include <algorithm>
#include <utility>

#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/relationship_reference.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

namespace {

using datatypes::NodeValue;
using datatypes::RelValue;
using datatypes::Value;
using datatypes::ValueKind;

// What a binding of the deleted relationship reads as: its slot, its endpoints and its stamp.
RelValue reference_to(const RelValue& rel) {
  return relationship_reference(rel.id, rel.start_id, rel.end_id, rel.incarnation);
}

}  // namespace

// The seen mark is copied from the origin mark, which works because the class declares the origin
// member first. The origin stays fixed for type lookups, while the seen marks advance with
// catch_up.
DeletedSince::DeletedSince(const IdentityTracker& tracker)
    : tracker_(tracker),
      origin_node_deletions_(tracker.node_deletions().count()),
      node_deletions_seen_(origin_node_deletions_),
      retirements_seen_(tracker.retirements()) {}

bool DeletedSince::catch_up() {
  // Both counters are read before the sets are filled, and these readings become the new marks. A
  // deletion recorded in between is then asked for again next time rather than missed, and a set
  // takes the repeat without harm.
  const std::uint32_t node_deletions = tracker_.node_deletions().count();
  const std::uint64_t retirements = tracker_.retirements();
  if (node_deletions == node_deletions_seen_ && retirements == retirements_seen_) return false;
  tracker_.node_deletions().slots_freed_after(node_deletions_seen_, freed_slots_);
  tracker_.edges_retired_after(retirements_seen_, retired_edges_);
  node_deletions_seen_ = node_deletions;
  retirements_seen_ = retirements;
  return true;
}

// A value already in the deleted form is left out, so a second pass does not rewrite it.
bool DeletedSince::node_gone(const NodeValue& node) const {
  return !node_value_is_deleted(node) && freed_slots_.contains(node.id);
}

// A retired slot alone proves nothing, since a newcomer may hold it by now; the generation
// decides. With the slot at generation 4, a value stamped 3 is gone and one stamped 4 is the
// newcomer's own. The stamp is tested for presence before it is read.
bool DeletedSince::relationship_gone(const RelValue& rel) const {
  return !rel.rel_type.empty() && retired_edges_.contains(rel.id) && rel.incarnation &&
         rel.incarnation->statement_nonce == tracker_.statement_nonce() &&
         rel.incarnation->generation != tracker_.generation(rel.id);
}

// A reference names its slot only, so it would name the newcomer whatever its type: it becomes the deleted
// node's value with the type the node had.
Value DeletedSince::node_of_reference(NodeIndex slot) const {
  // The search starts from the origin mark, not the seen mark, because the deletion may have been
  // taken in by an earlier catch_up. Without a known type only the slot's identity is left to
  // show.
  const auto type = tracker_.node_deletions().deleted_type(slot, origin_node_deletions_);
  if (!type || type->empty()) return identity_only_node_value(slot);
  return deleted_node_value(slot, {*type});
}

// Maps and paths are rebuilt only when they hold a deleted entity's value.
bool DeletedSince::holds_gone(const Value& value) const {
  switch (value.kind()) {
    case ValueKind::Node:
      return node_gone(value.as_node());
    case ValueKind::NodeRef:
      return freed_slots_.contains(value.as_node_ref());
    case ValueKind::Relationship:
      return relationship_gone(value.as_relationship());
    case ValueKind::Path: {
      const datatypes::PathValue& path = value.as_path();
      return std::any_of(path.nodes.begin(), path.nodes.end(), [&](const NodeValue& n) { return node_gone(n); }) ||
             std::any_of(path.rels.begin(), path.rels.end(), [&](const RelValue& r) { return relationship_gone(r); });
    }
    case ValueKind::List: {
      const Value::List& list = value.as_list();
      return std::any_of(list.begin(), list.end(), [&](const Value& element) { return holds_gone(element); });
    }
    case ValueKind::Map:
      return std::any_of(value.as_map().begin(), value.as_map().end(),
                         [&](const auto& entry) { return holds_gone(entry.second); });
    default:
      return false;
  }
}

void DeletedSince::forget_in(Value& value) const {
  if (freed_slots_.empty() && retired_edges_.empty()) return;
  switch (value.kind()) {
    case ValueKind::Node:
      if (node_gone(value.as_node())) value = deleted_node_value(value.as_node().id, value.as_node().labels);
      return;
    case ValueKind::NodeRef:
      if (freed_slots_.contains(value.as_node_ref())) value = node_of_reference(value.as_node_ref());
      return;
    case ValueKind::Relationship:
      if (relationship_gone(value.as_relationship()))
        value = Value::relationship(reference_to(value.as_relationship()));
      return;
    case ValueKind::Path: {
      if (!holds_gone(value)) return;
      // The path is edited as a copy and put back whole. Entities are replaced one for one, so
      // nodes and relationships keep their number and order.
      datatypes::PathValue path = value.as_path();
      for (NodeValue& node : path.nodes)
        if (node_gone(node)) node.properties = datatypes::PropMap();  // deleted_node_value's form
      for (RelValue& rel : path.rels)
        if (relationship_gone(rel)) rel = reference_to(rel);
      value = Value::path(std::move(path));
      return;
    }
    case ValueKind::List:
      // Elements are rewritten in place, and each one makes its own check, so no search comes
      // first.
      for (Value& element : value.as_list()) forget_in(element);
      return;
    case ValueKind::Map: {
      // A map may share its entries with other values: it is rebuilt, never changed in place.
      if (!holds_gone(value)) return;
      // The entries are copied in the map's order and only their values change, so they are still
      // sorted by key when the map is rebuilt.
      datatypes::PropMap::Entries entries(value.as_map().begin(), value.as_map().end());
      for (auto& entry : entries) forget_in(entry.second);
      value = Value::map(datatypes::PropMap::from_sorted_entries(std::move(entries)));
      return;
    }
    default:
      return;
  }
}

void DeletedSince::forget_in(ResultRow& row) const {
  if (freed_slots_.empty() && retired_edges_.empty()) return;
  row.projected.for_each_payload([&](Value& value) { forget_in(value); });
}

void DeletedSince::forget_in(std::vector<ResultRow>& rows) const {
  for (ResultRow& row : rows) forget_in(row);
}

// Without a tracker the answer is false. The stamp 0 makes the check cover the whole statement.
bool names_deleted_node(const IdentityTracker* tracker, const datatypes::NodeValue& node) {
  // A binding stamped before the statement's first deletion is current unless its slot lost a node since.
  return tracker != nullptr && node_value_is_deleted(node) &&
         !tracker->node_deletions().current(NodeBinding{node.id, 0});
}

}  // namespace tessel::graph::languages::cypher::executor::expression
