/*
 * Judges node property writes before they happen, answers whether a named constraint is still
 * backed by its declarations, and steps a type scan over existing rows. A write check reads the
 * node's watched values, applies the write to a copy of them in memory and tests that copy, so a
 * refusal leaves no stored value to undo. The first failed constraint ends the check and is
 * recorded in the session. On success the caller gets the key entries to move in the uniqueness
 * indexes. The scan keeps its progress in a struct the caller owns, one step per row.
 */
#include "graph/dir_graph/write_check.hpp"

#include <algorithm>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/property_name.hpp"

namespace tessel::graph::schema {

using dir_graph::DirGraphBuilder;
namespace {

using datatypes::Value;

// A node holding Boolean true under this name is exempt from the required-field and primary-key
// tests, but not from the type and uniqueness tests.
constexpr std::string_view kProvisional = "_provisional";

// Returns a pointer into the list, so the list must not change while the result is in use.
const Value* find_value(const std::vector<std::pair<std::string, Value>>& values, std::string_view name) {
  for (const auto& [held, value] : values) {
    if (held == name) return &value;
  }
  return nullptr;
}

// The entry of one key from a (name, value) list; none when a property is missing.
std::optional<UniqueKeyEntry> entry_from(const CompositeIndexKey& key,
                                         const std::vector<std::pair<std::string, Value>>& values) {
  // Values follow the key's property order, because the index is searched by the whole tuple. A
  // node that lacks one property of the key has no entry and cannot collide: under a key on (a,
  // b), a node with only a yields none.
  UniqueKeyEntry entry{key.node_type, key.properties, {}};
  entry.values.reserve(key.properties.size());
  for (const std::string& property : key.properties) {
    const Value* value = find_value(values, property);
    if (value == nullptr) return std::nullopt;
    entry.values.push_back(*value);
  }
  return entry;
}

// An entry does not carry its constraint kind, so it is looked up in the graph from the node type
// and properties.
ConstraintKind write_key_kind(const DirGraph& graph, const UniqueKeyEntry& entry) {
  return key_constraint_kind(graph, entry.node_type, entry.properties);
}

// Every refusal that should show up as the session's last violation goes through here. The record
// is stored first, since the next line moves it away.
std::expected<UniqueKeyMoves, ConstraintRefusal> refuse(DirGraph& graph, ConstraintViolationRecord record) {
  record_constraint_violation(DirGraphBuilder::session(graph).constraint_violations, record);
  return std::unexpected(ConstraintRefusal{std::move(record)});
}

}  // namespace

std::optional<ConstraintViolationRecord> property_type_violation(PropertyType declared, std::string_view node_type,
                                                                 std::string_view property, datatypes::ValueKind kind) {
  if (property_type_accepts(declared, kind)) return std::nullopt;
  return ConstraintViolationRecord{
      std::string(node_type), {std::string(property)},
      TypeMismatchOnWrite{std::string(property), std::string(property_type_name(declared)),
                          std::string(value_kind_type_name(kind))},
      ConstraintEntity::Node, ConstraintKind::PropertyType};
}

// Draws on the same three sources as the watched list in node_property_write_check, so the two
// have to change together. A declared property type alone does not make a type watched.
bool node_type_has_watched_properties(const DirGraph& graph, std::string_view node_type) {
  for (const auto& [key, index] : graph_unique_indices(graph))
    if (key.node_type == node_type && !key.properties.empty()) return true;
  const auto& schema = graph_catalogue(graph).schema_definition();
  return !node_schema_required_fields(schema, node_type).empty() || node_schema_primary_key(schema, node_type);
}

std::expected<UniqueKeyMoves, ConstraintRefusal> node_property_write_check(DirGraph& graph, std::string_view node_type,
                                                                           NodeIndex node, std::string_view property,
                                                                           const std::optional<Value>& value) {
  // The written name itself must not stand for another property of the graph.
  if (auto written = storage::property_name(graph_interner(graph), property); !written) {
    // Returned without going through refuse, so the recorded violation stays as it was.
    return std::unexpected(ConstraintRefusal{written.error()});
  }
  // 1. The declared type of the property.
  if (value && !DirGraphBuilder::catalog(graph).ddl_property_type_constraints.empty()) {
    if (auto declared = property_type_constraint_for(DirGraphBuilder::catalog(graph).ddl_property_type_constraints,
                                                     node_type, property)) {
      if (auto violation = property_type_violation(*declared, node_type, property, value->kind())) {
        return refuse(graph, std::move(*violation));
      }
    }
  }
  // 2. The watched names: properties of the type's uniqueness keys, its required fields and primary key.
  std::vector<std::string_view> watched;
  for (const auto& [key, index] : DirGraphBuilder::indexes(graph).unique_indices) {
    if (key.node_type == node_type) watched.insert(watched.end(), key.properties.begin(), key.properties.end());
  }
  const std::span<const std::string> required =
      node_schema_required_fields(DirGraphBuilder::catalog(graph).schema_definition, node_type);
  // Held in a local because the watched list takes only a view of its text.
  const std::optional<std::string> primary_key =
      node_schema_primary_key(DirGraphBuilder::catalog(graph).schema_definition, node_type);
  watched.insert(watched.end(), required.begin(), required.end());
  if (primary_key) watched.push_back(*primary_key);
  // With nothing watched the node is not read at all, and the writer has no entries to move.
  if (watched.empty()) return UniqueKeyMoves{};
  // Added after the emptiness test, so that this name alone does not make a type watched.
  watched.push_back(kProvisional);
  // A name can come from several keys and from the required fields; sorting brings equal names
  // together so each is read once.
  std::sort(watched.begin(), watched.end());
  watched.erase(std::unique(watched.begin(), watched.end()), watched.end());

  // 3. Before: every watched value the node holds, not Null.
  std::vector<std::pair<std::string, Value>> before;
  before.reserve(watched.size());
  for (std::string_view name : watched) {
    auto held = read_checked_property(graph, node_type, name, node);
    // A failed read is an error, unlike an absent value, which is left out of the list. It is not
    // recorded as a constraint violation.
    if (!held) return std::unexpected(ConstraintRefusal{held.error()});
    if (*held) before.emplace_back(std::string(name), std::move(**held));
  }
  // 4. After: the same with the write applied.
  std::vector<std::pair<std::string, Value>> after = before;
  std::erase_if(after, [&](const auto& entry) { return entry.first == property; });
  // A property that is not watched may be added too; it has no effect, since the steps below look
  // up watched names only.
  if (value && !value->is_null()) after.emplace_back(std::string(property), *value);

  // 5. Required fields, then the primary key; a provisional placeholder is exempt.
  const Value* provisional = find_value(after, kProvisional);
  // Judged on the state after the write, so the write that clears the flag must itself leave the
  // node complete, and the one that sets it is already exempt.
  const bool exempt = provisional != nullptr && provisional->is(datatypes::ValueKind::Boolean) && provisional->as_boolean();
  if (!exempt) {
    const auto missing = [&](const std::string& name, ConstraintKind kind) -> std::optional<ConstraintViolationRecord> {
      // The name "type" counts as present without a lookup. Other names are judged on the node's
      // whole state after the write, not only on the property being written.
      if (name == "type" || find_value(after, name) != nullptr) return std::nullopt;
      return ConstraintViolationRecord{std::string(node_type), {name}, MissingOnWrite{name}, ConstraintEntity::Node,
                                       kind};
    };
    for (const std::string& name : required) {
      if (auto violation = missing(name, ConstraintKind::NotNull)) return refuse(graph, std::move(*violation));
    }
    // A primary key that is also required was tested in the loop above, where its absence is
    // reported as NotNull; only one outside the required fields is reported as NodeKey.
    if (primary_key && std::find(required.begin(), required.end(), *primary_key) == required.end()) {
      if (auto violation = missing(*primary_key, ConstraintKind::NodeKey)) return refuse(graph, std::move(*violation));
    }
  }
  // 6. The entries before and after under every installed key of the type.
  UniqueKeyMoves moves;
  // For a key on (a, b) and a node with a=1 and b=2, writing b=3 gives the old entry (1, 2) and
  // the new entry (1, 3). Removing b gives only an old entry, and first setting it only a new one,
  // so the lists can differ in length.
  for (const auto& [key, index] : DirGraphBuilder::indexes(graph).unique_indices) {
    if (key.node_type != node_type) continue;
    if (auto entry = entry_from(key, before)) moves.old_entries.push_back(std::move(*entry));
    if (auto entry = entry_from(key, after)) moves.new_entries.push_back(std::move(*entry));
  }
  // 7. No new tuple may belong to another node.
  if (auto conflict = unique_index_find_conflict(graph, moves.new_entries, true, node)) {
    return refuse(graph, std::move(*conflict));
  }
  return moves;
}

// Compares the entries with the installed indexes, not with each other: two equal tuples in one
// call pass if no index holds them.
std::optional<ConstraintViolationRecord> unique_index_find_conflict(const DirGraph& graph,
                                                                    std::span<const UniqueKeyEntry> entries,
                                                                    bool exclude_self, NodeIndex node) {
  if (entries.empty() || DirGraphBuilder::indexes(graph).unique_indices.empty()) return std::nullopt;
  for (const UniqueKeyEntry& entry : entries) {
    const auto index =
        DirGraphBuilder::indexes(graph).unique_indices.find(CompositeIndexKey{entry.node_type, entry.properties});
    // An entry whose key has no installed index is not enforced, so it cannot conflict.
    if (index == DirGraphBuilder::indexes(graph).unique_indices.end()) continue;
    const auto owner = index->second.find(entry.values);
    if (owner == index->second.end()) continue;
    // A write that leaves a key's values alone finds the node itself as owner; excluding it keeps
    // such a write from being refused as its own duplicate.
    if (!exclude_self || owner->second != node) return duplicate_key_violation(graph, entry);
  }
  return std::nullopt;
}

ConstraintViolationRecord duplicate_key_violation(const DirGraph& graph, const UniqueKeyEntry& entry) {
  return ConstraintViolationRecord{entry.node_type, entry.properties, DuplicateOnWrite{entry.values},
                                   ConstraintEntity::Node, write_key_kind(graph, entry)};
}

// Each kind is checked against the declarations that enforce it, not against the rows. The tests
// over properties hold for an empty property list, as all_of does.
bool named_constraint_check(const DirGraph& graph, const NamedConstraint& c) {
  const auto all_required = [&] {
    const std::vector<std::string> required =
        node_schema_required_properties(DirGraphBuilder::catalog(graph).schema_definition, c.node_type);
    return std::all_of(c.properties.begin(), c.properties.end(), [&](const std::string& p) {
      return std::find(required.begin(), required.end(), p) != required.end();
    });
  };
  const auto all_typed = [&](const PropertyTypeConstraints& constraints) {
    return std::all_of(c.properties.begin(), c.properties.end(), [&](const std::string& p) {
      return property_type_constraint_for(constraints, c.node_type, p).has_value();
    });
  };
  if (c.entity == ConstraintEntity::Relationship) {
    switch (c.kind) {
      case ConstraintKind::Unique:
      // No uniqueness index is consulted for relationships, so these kinds count as not enforced.
      case ConstraintKind::NodeKey: return false;
      case ConstraintKind::NotNull:
        return std::all_of(c.properties.begin(), c.properties.end(), [&](const std::string& p) {
          return DirGraphBuilder::catalog(graph).rel_ddl_not_null_constraints.contains(std::pair(c.node_type, p));
        });
      case ConstraintKind::PropertyType:
        return all_typed(DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints);
    }
    return false;
  }
  switch (c.kind) {
    case ConstraintKind::Unique: return find_unique_index(graph, c.node_type, c.properties).has_value();
    case ConstraintKind::NotNull: return all_required();
    // Needs both halves: with an index on (a, b) but only a required, the answer is false.
    case ConstraintKind::NodeKey: return find_unique_index(graph, c.node_type, c.properties).has_value() && all_required();
    case ConstraintKind::PropertyType:
      return all_typed(DirGraphBuilder::catalog(graph).ddl_property_type_constraints);
  }
  return false;
}

bool property_type_scan_step(PropertyTypeScan& scan,
                             std::span<const std::pair<storage::InternedKey, Value>> properties) {
  // Tested before the count goes up, so the checks fall at 0, 4096, 8192 and so on, and the row at
  // which the scan stops is not counted. Between checks up to 4095 more rows may pass after a
  // cancel.
  if (scan.visited % 4096 == 0) {
    const bool expired = scan.deadline && *scan.deadline < std::chrono::steady_clock::now();
    // Relaxed order is enough here, as the flag is only a signal and no other data is read on the
    // strength of it.
    if (expired || (scan.cancel != nullptr && scan.cancel->load(std::memory_order_relaxed))) {
      scan.stopped = true;
      return false;
    }
  }
  ++scan.visited;
  for (const auto& [key, value] : properties) {
    // Only the first entry under the key is judged; a row without the key is visited but is no
    // mismatch.
    if (key != scan.key) continue;
    if (!property_type_accepts(scan.declared, value.kind())) {
      ++scan.mismatches;
      // Later mismatches only raise the count: kinds Int64 and then Boolean under a declared
      // String leave two mismatches and the name of Int64.
      if (!scan.first_kind) scan.first_kind = std::string(value_kind_type_name(value.kind()));
    }
    break;
  }
  return true;
}

}  // namespace tessel::graph::schema
