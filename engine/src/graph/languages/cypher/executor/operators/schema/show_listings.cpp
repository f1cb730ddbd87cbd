/*
 * Turns the graph's index and constraint listings into result sets for SHOW INDEXES and SHOW
 * CONSTRAINTS. Each function sets its columns from a fixed array, then binds one value per column
 * for every listed entry, with null where the entry has no value. The helpers translate kinds into
 * the type texts shown to users.
 */
#include "graph/languages/cypher/executor/operators/schema/show_listings.hpp"

#include <array>
#include <string_view>

#include "graph/dir_graph/schema_listing.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {
namespace {

using datatypes::Value;
using dir_graph::ListedIndexKind;
using schema::ConstraintKind;

// The names bound in show_indexes must match these exactly, as the columns and the row values are
// tied together only by their text. A column added here needs a binding there.
constexpr std::array<std::string_view, 9> kIndexColumns{
    "name", "type", "entityType", "labelsOrTypes", "properties", "state", "stale", "delta", "unembedded"};
constexpr std::array<std::string_view, 6> kConstraintColumns{"name",       "type",       "entityType",
                                                             "labelsOrTypes", "properties", "propertyType"};

Value string_list(const std::vector<std::string>& items) {
  Value::List list;
  list.reserve(items.size());
  for (const std::string& item : items) list.push_back(Value::string(item));
  return Value::list(std::move(list));
}

// Single and composite equality indexes share the text PROPERTY; the properties column tells them
// apart. The return after the switch covers a value outside the enumerators.
std::string_view index_type_text(ListedIndexKind kind) {
  switch (kind) {
    case ListedIndexKind::Property:
    case ListedIndexKind::Composite: return "PROPERTY";
    case ListedIndexKind::Range: return "RANGE";
    case ListedIndexKind::Fulltext: return "FULLTEXT";
    case ListedIndexKind::Vector: return "VECTOR";
  }
  return "PROPERTY";
}

// The same kind reads differently by entity: Unique gives UNIQUENESS on a node and
// RELATIONSHIP_UNIQUENESS on a relationship.
std::string constraint_type_text(ConstraintKind kind, bool relationship) {
  switch (kind) {
    case ConstraintKind::Unique: return relationship ? "RELATIONSHIP_UNIQUENESS" : "UNIQUENESS";
    case ConstraintKind::NotNull: return relationship ? "RELATIONSHIP_PROPERTY_EXISTENCE" : "NODE_PROPERTY_EXISTENCE";
    case ConstraintKind::NodeKey: return relationship ? "RELATIONSHIP_KEY" : "NODE_KEY";
    case ConstraintKind::PropertyType: return relationship ? "RELATIONSHIP_PROPERTY_TYPE" : "NODE_PROPERTY_TYPE";
  }
  return "";
}

// N is deduced from the array, so both column sets, nine and six names long, go through one
// function. With no entries listed, the result still carries its columns.
template <std::size_t N>
ResultSet with_columns(const std::array<std::string_view, N>& columns) {
  ResultSet result;
  result.columns.assign(columns.begin(), columns.end());
  return result;
}

// Keeps a count of zero apart from no count at all: 0 stays 0, an absent value becomes null.
Value optional_count(const std::optional<std::int64_t>& count) { return count ? Value::int64(*count) : Value::null(); }

}  // namespace

ResultSet show_indexes(const dir_graph::DirGraph& graph) {
  ResultSet result = with_columns(kIndexColumns);
  for (const dir_graph::ListedIndex& index : dir_graph::list_indexes(graph)) {
    ResultRow row;
    row.bind_value("name", Value::string(index.name));
    row.bind_value("type", Value::string(std::string(index_type_text(index.kind))));
    row.bind_value("entityType", Value::string(index.relationship ? "RELATIONSHIP" : "NODE"));
    row.bind_value("labelsOrTypes", string_list(index.labels_or_types));
    row.bind_value("properties", string_list(index.properties));
    row.bind_value("state", Value::string(index.state));
    // Null means the listing gives no staleness for this index, which differs from false.
    row.bind_value("stale", index.stale ? Value::boolean(*index.stale) : Value::null());
    row.bind_value("delta", optional_count(index.delta));
    row.bind_value("unembedded", optional_count(index.unembedded));
    result.rows.push_back(std::move(row));
  }
  return result;
}

ResultSet show_constraints(const dir_graph::DirGraph& graph) {
  ResultSet result = with_columns(kConstraintColumns);
  for (const dir_graph::ListedConstraint& constraint : dir_graph::list_constraints(graph)) {
    ResultRow row;
    row.bind_value("name", Value::string(constraint.name));
    row.bind_value("type", Value::string(constraint_type_text(constraint.kind, constraint.relationship)));
    row.bind_value("entityType", Value::string(constraint.relationship ? "RELATIONSHIP" : "NODE"));
    row.bind_value("labelsOrTypes", string_list(constraint.labels_or_types));
    row.bind_value("properties", string_list(constraint.properties));
    // Filled only for an entry that carries a property type; the others show null, so the column
    // is present in each row.
    row.bind_value("propertyType",
                   constraint.property_type
                       ? Value::string(std::string(schema::property_type_name(*constraint.property_type)))
                       : Value::null());
    result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
