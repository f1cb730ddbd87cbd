#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/property_type.hpp"

// The indexes and constraints a graph holds, one row each, in the order every listing shows them (SHOW
// INDEXES, SHOW CONSTRAINTS, the db.* procedures, DROP by name). The rows are what a user addresses an index
// or a constraint by, so their names are the canonical descriptors the DDL accepts.
namespace tessel::graph::dir_graph {

enum class ListedIndexKind : std::uint8_t { Property, Composite, Range, Fulltext, Vector };

struct ListedIndex {
  std::string name;
  ListedIndexKind kind = ListedIndexKind::Property;
  bool relationship = false;
  std::vector<std::string> labels_or_types;
  std::vector<std::string> properties;
  // "ONLINE", or "DEFERRED" while the graph holds its index builds back.
  std::string state;
  std::optional<bool> stale;
  std::optional<std::int64_t> delta;
  std::optional<std::int64_t> unembedded;
};

struct ListedConstraint {
  std::string name;
  bool relationship = false;
  schema::ConstraintKind kind = schema::ConstraintKind::Unique;
  std::vector<std::string> labels_or_types;
  std::vector<std::string> properties;
  std::optional<schema::PropertyType> property_type;
};

// A key's properties as a set: sorted, each once. Constraints over the same set are the same constraint.
std::vector<std::string> sorted_property_set(std::span<const std::string> properties);

// "Person.email", "Person.(a,b)" (properties in the order given, no blank after the comma).
std::string index_name(std::string_view type, std::span<const std::string> properties);

// Sorted by name, then by kind (equality before range), so that the two indexes of one property sit side by
// side under their shared name.
std::vector<ListedIndex> list_indexes(const DirGraph& graph);

// Sorted by name (then nodes before relationships, then kind). A constraint registered under
// a name is listed by that name, any other by its target text. A NOT NULL that a node key of the same type
// and properties already covers is part of the key and not listed on its own; a declared primary key is
// listed as a node key.
std::vector<ListedConstraint> list_constraints(const DirGraph& graph);

}  // namespace tessel::graph::dir_graph
