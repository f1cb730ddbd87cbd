#include "graph/languages/cypher/executor/expression/deleted_entity_values.hpp"

#include <algorithm>
#include <utility>

#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

namespace {

using datatypes::NodeValue;
using datatypes::RelValue;
using datatypes::Value;
using datatypes::ValueKind;

struct Deleted {
  const IdentityTracker& tracker;
  DeletionMark taken;

  bool node_slot(NodeIndex slot) const { return tracker.node_deletions().freed_after(slot, taken.node_deletions); }

  // A node of a freed slot, unless the value is a deleted node's already.
  bool node(const NodeValue& node) const { return !node_value_is_deleted(node) && node_slot(node.id); }

  // A reference names its slot only, so it would name the newcomer whatever its type: it becomes the
  // deleted node's value with the type the node had.
  Value node_of_reference(NodeIndex slot) const {
    const auto type = tracker.node_deletions().deleted_type(slot, taken.node_deletions);
    if (!type || type->empty()) return identity_only_node_value(slot);
    return deleted_node_value(slot, {*type});
  }

  // A complete value stamped by this statement at an earlier generation of its slot. A reference is a
  // deleted relationship's form already; a value without this statement's stamp cannot be told apart.
  bool relationship(const RelValue& rel) const {
    return !rel.rel_type.empty() && rel.incarnation && rel.incarnation->statement_nonce == tracker.statement_nonce() &&
           rel.incarnation->generation != tracker.generation(rel.id);
  }
};

// What a binding of the deleted relationship reads as: its slot, its endpoints and its stamp.
RelValue relationship_reference(const RelValue& rel) {
  RelValue reference;
  reference.id = rel.id;
  reference.start_id = rel.start_id;
  reference.end_id = rel.end_id;
  reference.incarnation = rel.incarnation;
  return reference;
}

// Whether the value holds a deleted entity's value; maps and paths are rebuilt only then.
bool holds_deleted(const Deleted& deleted, const Value& value) {
  switch (value.kind()) {
    case ValueKind::Node:
      return deleted.node(value.as_node());
    case ValueKind::NodeRef:
      return deleted.node_slot(value.as_node_ref());
    case ValueKind::Relationship:
      return deleted.relationship(value.as_relationship());
    case ValueKind::Path: {
      const datatypes::PathValue& path = value.as_path();
      const auto node_deleted = [&](const NodeValue& node) { return deleted.node(node); };
      const auto relationship_deleted = [&](const RelValue& rel) { return deleted.relationship(rel); };
      return std::any_of(path.nodes.begin(), path.nodes.end(), node_deleted) ||
             std::any_of(path.rels.begin(), path.rels.end(), relationship_deleted);
    }
    case ValueKind::List: {
      const Value::List& list = value.as_list();
      return std::any_of(list.begin(), list.end(),
                         [&](const Value& element) { return holds_deleted(deleted, element); });
    }
    case ValueKind::Map:
      return std::any_of(value.as_map().begin(), value.as_map().end(),
                         [&](const auto& entry) { return holds_deleted(deleted, entry.second); });
    default:
      return false;
  }
}

void forget(const Deleted& deleted, Value& value) {
  switch (value.kind()) {
    case ValueKind::Node:
      if (deleted.node(value.as_node())) value = deleted_node_value(value.as_node().id, value.as_node().labels);
      return;
    case ValueKind::NodeRef:
      if (deleted.node_slot(value.as_node_ref())) value = deleted.node_of_reference(value.as_node_ref());
      return;
    case ValueKind::Relationship:
      if (deleted.relationship(value.as_relationship()))
        value = Value::relationship(relationship_reference(value.as_relationship()));
      return;
    case ValueKind::Path: {
      if (!holds_deleted(deleted, value)) return;
      datatypes::PathValue path = value.as_path();
      for (NodeValue& node : path.nodes)
        if (deleted.node(node)) node.properties = datatypes::PropMap();  // deleted_node_value's form
      for (RelValue& rel : path.rels)
        if (deleted.relationship(rel)) rel = relationship_reference(rel);
      value = Value::path(std::move(path));
      return;
    }
    case ValueKind::List:
      for (Value& element : value.as_list()) forget(deleted, element);
      return;
    case ValueKind::Map: {
      // A map may share its entries with other values: it is rebuilt, never changed in place.
      if (!holds_deleted(deleted, value)) return;
      datatypes::PropMap::Entries entries(value.as_map().begin(), value.as_map().end());
      for (auto& entry : entries) forget(deleted, entry.second);
      value = Value::map(datatypes::PropMap::from_sorted_entries(std::move(entries)));
      return;
    }
    default:
      return;
  }
}

}  // namespace

DeletionMark deletion_mark(const IdentityTracker& tracker) {
  return DeletionMark{tracker.node_deletions().count(), tracker.retirements()};
}

void forget_deleted_entities(const IdentityTracker& tracker, const DeletionMark& taken, Value& value) {
  forget(Deleted{tracker, taken}, value);
}

void forget_deleted_entities(const IdentityTracker& tracker, const DeletionMark& taken, ResultRow& row) {
  const Deleted deleted{tracker, taken};
  row.projected.for_each_payload([&](Value& value) { forget(deleted, value); });
}

void forget_deleted_entities(const IdentityTracker& tracker, const DeletionMark& taken, std::vector<ResultRow>& rows) {
  for (ResultRow& row : rows) forget_deleted_entities(tracker, taken, row);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
