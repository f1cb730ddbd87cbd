/*
 * Judges every row of a node batch against the graph before any row is written. The constraint
 * gate runs first, then the ontology gate, then the valid-time check, and the first refusal ends
 * the run. For each row the constraint gate works out which values the node would hold after the
 * write and tests them against the declarations of its type. Existing nodes are found only through
 * an id index that is already loaded; without one a row looks like a new node, so the index has to
 * be in place before the gate runs.
 */
#include "graph/mutation/node_batch_validation.hpp"

#include <algorithm>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/constraint_catalog.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/mutation/node_ontology_gate.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/tables/property_shape.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;
using schema::ConstraintViolationRecord;

constexpr std::string_view kProvisional = "_provisional";

// Whether the rows need the checks that read values by name: uniqueness keys anywhere, required fields or
// a primary key on the type, or PROPERTY TYPE constraints on it.
bool rows_need_key_checks(const DirGraph& graph, std::string_view node_type) {
  // Uniqueness keys of any node type switch the checks on, even when none belongs to this type;
  // the gate picks out the keys of its own type later.
  return !dir_graph::graph_unique_indices(graph).empty() ||
         !schema::node_schema_required_fields(graph_catalogue(graph).schema_definition(), node_type).empty() ||
         schema::node_schema_primary_key(graph_catalogue(graph).schema_definition(), node_type).has_value() ||
         graph_catalogue(graph).ddl_property_type_constraints().contains(node_type);
}

// Refusals that have a structured record pass through here. The duplicate primary key and property
// shape refusals return plain text instead and leave no record behind.
std::string refuse(DirGraph& graph, ConstraintViolationRecord record) {
  return record_constraint_violation(graph, std::move(record));
}

// A missing value, a Null and a value of another kind all count as not true; the kind is tested
// before the Boolean is read.
bool is_true(const std::optional<Value>& value) {
  return value && value->is(datatypes::ValueKind::Boolean) && value->as_boolean();
}

// One uniqueness key as filled by a row of this batch. The property names are part of the
// identity, so a key on `email` and a key on `login` may both hold "a" without clashing. The node
// type is left out because a batch has only one.
struct SeenKey {
  std::vector<std::string> properties;
  std::vector<Value> values;
  friend bool operator==(const SeenKey&, const SeenKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const SeenKey& key) {
    // Keys that compare equal must hash alike, so this hash has to agree with the `==` of `Value`
    // that the defaulted comparison uses.
    for (const Value& value : key.values) h = H::combine(std::move(h), datatypes::value_hash_fx(value));
    return H::combine(std::move(h), key.properties);
  }
};

}  // namespace

// An empty result means either that no node has this id or that the type's index is not loaded;
// the caller cannot tell the two apart.
std::optional<NodeIndex> id_index_lookup_no_build(const DirGraph& graph, std::string_view node_type, const Value& id) {
  if (!graph_id_indices(graph).has_type(node_type)) return std::nullopt;
  const auto index = graph_id_indices(graph).get(node_type);
  if (!index) return std::nullopt;
  return index->find(id);
}

std::expected<void, std::string> node_batch_constraint_gate(DirGraph& graph, std::string_view node_type,
                                                            const datatypes::DataFrame& frame, ConflictHandling mode,
                                                            const BatchColumns& columns) {
  // Cleared ahead of the early return below, so a batch that passes does not leave the violation
  // of an earlier write standing.
  dir_graph::clear_graph_last_violation(graph);
  std::vector<std::pair<std::string, const tables::PropertyShape*>> shapes;
  if (!graph_catalogue(graph).property_shapes().empty()) shapes = schema::property_shapes_of_type(graph, node_type);
  const bool key_checks = rows_need_key_checks(graph, node_type);
  const std::optional<std::string> primary_key =
      schema::node_schema_primary_key(graph_catalogue(graph).schema_definition(), node_type);
  if (!key_checks && !primary_key && shapes.empty()) return {};

  std::vector<std::string> required;
  for (const std::string& field :
       schema::node_schema_required_fields(graph_catalogue(graph).schema_definition(), node_type)) {
    required.push_back(field);
  }
  // The primary key is required even when the schema does not list it: required [name] with
  // primary key `code` becomes [name, code]. If it is listed already it is not added again, which
  // keeps one check per field.
  if (primary_key && std::find(required.begin(), required.end(), *primary_key) == required.end()) {
    required.push_back(*primary_key);
  }
  const auto type_constraints = graph_catalogue(graph).ddl_property_type_constraints().find(node_type);
  std::vector<const dir_graph::CompositeIndexKey*> unique_keys;
  for (const auto& [key, index] : dir_graph::graph_unique_indices(graph)) {
    if (key.node_type == node_type) unique_keys.push_back(&key);
  }
  // Compared through the pointers, by key content, so that the order in which the index map is
  // walked does not decide which key a refusal names when a row breaks several.
  std::sort(unique_keys.begin(), unique_keys.end(), [](const auto* a, const auto* b) { return *a < *b; });

  hashing::FlatHashSet<Value, datatypes::ValueHashFx> ids_seen;
  hashing::FlatHashSet<SeenKey> keys_seen;
  for (std::size_t row = 0; row < frame.row_count(); ++row) {
    // Rows without a usable id take part in none of the checks below, but they still count in the
    // row number that a shape refusal prints.
    const std::optional<Value> id = columns.usable_id(frame, row);
    if (!id) continue;
    // With a declared primary key a repeated id refuses the batch under every conflict mode.
    // Without one, repeated ids pass this point.
    if (primary_key && !ids_seen.insert(*id).second) {
      return std::unexpected("duplicate primary key: node type '" + std::string(node_type) +
                             "' declares a primary key but the input has more than one row with id " +
                             datatypes::value_write_repr(*id, "%Y-%m-%dT%H:%M:%S") +
                             ". Deduplicate the input before add_nodes, or drop the primary-key declaration.");
    }
    // Shapes judge only the cell the row itself brings. An absent or Null cell passes, and a value
    // already stored on the node is not read again.
    for (const auto& [property, shape] : shapes) {
      const auto value = frame.get(row, property);
      if (!value || value->is_null()) continue;
      if (auto refused = tables::check_property_shape(*shape, property, *value); !refused) {
        return std::unexpected("add_nodes row " + std::to_string(row) + " (0-based): " + refused.error());
      }
    }
    if (!key_checks) continue;

    const std::optional<NodeIndex> existing = id_index_lookup_no_build(graph, node_type, *id);
    // The value the write leaves: the row's, or the stored one where the mode keeps it.
    const auto effective = [&](std::string_view name) -> std::optional<Value> {
      // Example: the node holds email "a" and the row's email is Null. Under Update the result is
      // "a"; under Replace it is empty, so a required `email` would refuse the row. A stored value
      // that cannot be read counts as absent.
      auto value = columns.value_by_column(frame, row, name);
      if (value && !value->is_null()) return value;
      if (!existing || mode == ConflictHandling::Replace) return std::nullopt;
      auto stored = schema::read_checked_property(graph, node_type, name, *existing);
      if (!stored || !*stored || (*stored)->is_null()) return std::nullopt;
      return std::move(**stored);
    };

    // Provisional nodes may lack required fields. The marker is looked up like any other value, so
    // an update that does not mention it, under a mode other than Replace, still finds the stored
    // marker and stays exempt. Property types and uniqueness are checked all the same.
    if (!required.empty() && !is_true(effective(kProvisional))) {
      for (const std::string& field : required) {
        // `type` needs no column, since the batch itself supplies the node type.
        if (field == "type" || effective(field)) continue;
        const auto kind = primary_key && field == *primary_key ? schema::ConstraintKind::NodeKey
                                                               : schema::ConstraintKind::NotNull;
        return std::unexpected(refuse(graph, ConstraintViolationRecord{std::string(node_type), {field},
                                                                       schema::MissingOnWrite{field},
                                                                       schema::ConstraintEntity::Node, kind}));
      }
    }
    if (type_constraints != graph_catalogue(graph).ddl_property_type_constraints().end()) {
      for (const auto& [property, declared] : type_constraints->second) {
        const auto value = columns.value_by_column(frame, row, property);
        if (!value || value->is_null()) continue;
        if (auto violation = schema::property_type_violation(declared, node_type, property, value->kind())) {
          return std::unexpected(refuse(graph, std::move(*violation)));
        }
      }
    }
    // Only complete keys are compared. For a key on (a, b) where the row gives a = 1 and b has no
    // value, the loop stops with one value against two properties, and the entry is dropped
    // instead of being matched on a part.
    std::vector<schema::UniqueKeyEntry> candidates;
    for (const dir_graph::CompositeIndexKey* key : unique_keys) {
      schema::UniqueKeyEntry entry{key->node_type, key->properties, {}};
      for (const std::string& property : key->properties) {
        auto value = effective(property);
        if (!value) break;
        entry.values.push_back(std::move(*value));
      }
      if (entry.values.size() == key->properties.size()) candidates.push_back(std::move(entry));
    }
    // This compares against nodes already in the graph. The row's own node goes along with a flag;
    // when there is none the flag is false and the 0 is only a filler, not node 0.
    if (auto conflict = schema::unique_index_find_conflict(graph, candidates, existing.has_value(),
                                                           existing.value_or(0))) {
      return std::unexpected(refuse(graph, std::move(*conflict)));
    }
    // The index knows nothing of earlier rows, because nothing has been written yet. Two new rows
    // with the same email both pass the lookup above; the second is caught here, when its
    // insertion into the set fails.
    for (const schema::UniqueKeyEntry& entry : candidates) {
      if (!keys_seen.insert(SeenKey{entry.properties, entry.values}).second) {
        return std::unexpected(refuse(graph, schema::duplicate_key_violation(graph, entry)));
      }
    }
  }
  return {};
}

std::optional<Value> pending_node_builtin_property(const DirGraph& graph, const PendingNode& node,
                                                  std::string_view property) {
  const std::string_view name = dir_graph::resolve_field_alias(graph, node.node_type, property);
  if (name == kProvisional) return Value::boolean(true);
  if (name == "title") return node.title.is_null() ? std::nullopt : std::optional(node.title);
  if (name == "id") return node.id;
  return std::nullopt;
}

bool type_property_unrecorded(const std::map<std::string, std::set<std::string, std::less<>>, std::less<>>& recorded,
                              std::string_view node_type, std::string_view property) {
  const auto entry = recorded.find(node_type);
  if (entry == recorded.end()) return true;
  // With {Person: {name}} recorded, `age` on Person is unrecorded and `name` is not. With {Person:
  // {}} neither is, because an empty set gives nothing to compare against.
  return !entry->second.empty() && !entry->second.contains(property);
}

std::expected<NodeBatchValidation, std::string> validate_node_batch(DirGraph& graph, std::string_view node_type,
                                                                    const datatypes::DataFrame& frame,
                                                                    ConflictHandling mode, const BatchColumns& columns,
                                                                    dir_graph::DuplicateIdCollector* duplicate_ids,
                                                                    UnauditedDeclarations unaudited) {
  if (auto gate = node_batch_constraint_gate(graph, node_type, frame, mode, columns); !gate) {
    return std::unexpected(std::move(gate.error()));
  }
  NodeBatchValidation validation;
  auto warnings = node_batch_ontology_gate(graph, node_type, frame, columns, mode, duplicate_ids);
  if (!warnings) return std::unexpected(std::move(warnings.error()));
  validation.diagnostics = std::move(*warnings);
  auto intervals = check_valid_time_rows(graph, node_type, frame, mode, columns, unaudited);
  if (!intervals) return std::unexpected(std::move(intervals.error()));
  validation.empty_intervals = std::move(*intervals);
  return validation;
}

}  // namespace tessel::graph::mutation
