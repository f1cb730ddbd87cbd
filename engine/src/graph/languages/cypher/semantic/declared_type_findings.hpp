#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/schema_report.hpp"
#include "graph/schema/property_type.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// WHERE and FILTER conditions that a graph's declared property types make impossible: an INTEGER property
// compared with a text, CONTAINS on a DATE, an IN list holding no value of the property's class. A type is
// declared by a DDL property-type constraint (a hard finding, which a locked schema refuses) or by the field
// types of the type's node schema (a soft one, only ever a warning). Each message is given once per statement.
namespace tessel::graph::languages::cypher::semantic {

// The declared type of one property: a DDL type, or the type name a node schema writes.
struct DeclaredPropertyType {
  std::string label;
  std::variant<schema::PropertyType, std::string> type;

  bool from_constraint() const { return std::holds_alternative<schema::PropertyType>(type); }
  // "INTEGER" or the schema's own text.
  std::string bare_name() const;
  // "declared INTEGER" or "schema-defined int".
  std::string shown() const;
};

// The declared type of `variable.property`, when the variable has one known label, the label's recorded
// properties name the property, and a constraint or the node schema types it. The engine-owned names never
// have one.
std::optional<DeclaredPropertyType> declared_property_type_of(const dir_graph::DirGraph& graph,
                                                              const VariableLabels& labels, std::string_view variable,
                                                              std::string_view property);

// The end of every comparison finding: what the comparison does to the rows.
std::string cross_type_comparison_warning(ComparisonOp op, std::string_view subject);

struct TypeFindingContext {
  const dir_graph::DirGraph& graph;
  const param::QueryParams& params;
  const VariableLabels& labels;
  std::string_view clause_label;  // "WHERE" or "FILTER"
  std::vector<TypeFinding>& out;
  hashing::FlatHashSet<std::string>& added;
};

void add_type_finding_once(TypeFindingContext& context, std::string message, bool hard);
void declared_type_note(TypeFindingContext& context, const Expression& e, std::string_view op);
void comparison_type_note(TypeFindingContext& context, const Expression& left, ComparisonOp op, const Expression& right);
void predicate_type_notes(TypeFindingContext& context, const Predicate& predicate);

// Whether the graph declares any property type: a DDL constraint, or a node schema.
bool graph_declares_property_types(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::languages::cypher::semantic
