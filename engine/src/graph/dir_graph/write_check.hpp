#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/unique_keys.hpp"

namespace tessel::graph::schema {

// A node's uniqueness entries before and after a property write; the writer moves the node from the first
// to the second (`move_unique_keys`) once it has written the value.
struct UniqueKeyMoves {
  std::vector<UniqueKeyEntry> old_entries;
  std::vector<UniqueKeyEntry> new_entries;
};

// Checks one node property write (none or Null removes the property) against the declared property type,
// the type's required fields and primary key, and every installed uniqueness key. A constraint refusal is
// kept in the graph's last-violation slot; nothing else changes. Reads only the watched properties.
// Whether a node of `node_type` has watched properties: those of the type's uniqueness keys, its required
// fields and its primary key, which `node_property_write_check` reads and judges.
bool node_type_has_watched_properties(const DirGraph& graph, std::string_view node_type);

std::expected<UniqueKeyMoves, ConstraintRefusal> node_property_write_check(DirGraph& graph, std::string_view node_type,
                                                                           NodeIndex node, std::string_view property,
                                                                           const std::optional<datatypes::Value>& value);

// None when a value of that kind conforms (Null always does); else the PROPERTY TYPE violation of a node.
std::optional<ConstraintViolationRecord> property_type_violation(PropertyType declared, std::string_view node_type,
                                                                 std::string_view property, datatypes::ValueKind kind);

// The duplicate violation of the first entry whose tuple another node owns (any owner unless `exclude_self`).
std::optional<ConstraintViolationRecord> unique_index_find_conflict(const DirGraph& graph,
                                                                    std::span<const UniqueKeyEntry> entries,
                                                                    bool exclude_self, NodeIndex node);
// The duplicate violation for an entry, built without a lookup.
ConstraintViolationRecord duplicate_key_violation(const DirGraph& graph, const UniqueKeyEntry& entry);

// Whether the declarations that enforce a named constraint are present.
bool named_constraint_check(const DirGraph& graph, const NamedConstraint& constraint);

// The state of one scan over existing rows when a PROPERTY TYPE constraint is declared.
struct PropertyTypeScan {
  std::uint64_t visited = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  const std::atomic<bool>* cancel = nullptr;
  bool stopped = false;
  storage::InternedKey key;
  PropertyType declared = PropertyType::String;
  std::uint64_t mismatches = 0;
  std::optional<std::string> first_kind;
};

// One row: true to go on, false when the deadline passed or the cancel flag was raised (checked every
// 4096 rows, the first included).
bool property_type_scan_step(PropertyTypeScan& scan,
                             std::span<const std::pair<storage::InternedKey, datatypes::Value>> properties);

}  // namespace tessel::graph::schema
