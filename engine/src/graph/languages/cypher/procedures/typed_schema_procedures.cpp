/*
 * Turns the schema summaries of a graph into result rows, one for each type and property, holding
 * just the columns the caller yields. The entry point picks the node or the relationship walk.
 * Each walk takes a type's summary, cleans and sorts its properties, and fills a small context of
 * borrowed pointers that a shared row writer translates into column values. Relationship rows are
 * further multiplied by endpoint pairs when the extended columns are asked for.
 */
#include "graph/languages/cypher/procedures/typed_schema_procedures.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "datatypes/value.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/languages/cypher/procedures/schema_overview.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using executor::ResultRow;

namespace {

using TypedProperty = std::pair<std::string, std::string>;

struct Endpoints {
  std::string source;
  std::string target;
};

// What one output row says; every column is derived from it.
struct RowContext {
  // The pointers borrow from the summary and the local vectors of the walk that fills them, so a
  // context must not outlive one pass of that loop. `type` must be set before a row is written,
  // since it is read without a check; the others may stay null and then give null or empty
  // columns.
  const std::string* type = nullptr;
  const std::string* node_label = nullptr;
  const Endpoints* endpoints = nullptr;
  const TypedProperty* property = nullptr;
  std::uint64_t observations = 0;
};

// Clients know integer and float columns by these names; every other recorded name is reported as it is.
std::string reported_type_name(const std::string& recorded) {
  if (recorded == "Int64" || recorded == "Int32" || recorded == "UniqueId") return "Long";
  if (recorded == "Float64" || recorded == "Float32") return "Double";
  return recorded;
}

Value single_string_list(const std::string& text) { return Value::list(Value::List{Value::string(text)}); }

// Appends exactly one row and binds its columns in the order of `items`. The same writer serves
// both forms and both column sets, so it does not check whether a column belongs to the form being
// listed.
void append_row(std::vector<ResultRow>& rows, const RowContext& c, const std::vector<YieldItem>& items) {
  ResultRow& row = rows.emplace_back();
  const auto count = [](std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); };
  // A type named Person is shown as :`Person`, while the label columns carry the bare name.
  const Value label_form = Value::string(":`" + *c.type + "`");
  for (const YieldItem& item : items) {
    const std::string& column = item.name;
    std::optional<Value> value;
    if (column == "nodeType" || column == "relType") {
      value = label_form;
    } else if (column == "nodeLabels") {
      value = c.node_label ? single_string_list(*c.node_label) : Value::null();
    } else if (column == "propertyName") {
      value = c.property ? Value::string(c.property->first) : Value::null();
    } else if (column == "propertyTypes") {
      value = c.property ? single_string_list(reported_type_name(c.property->second)) : Value::null();
    } else if (column == "mandatory") {
      value = Value::boolean(false);
    } else if (column == "propertyObservations") {
      value = count(c.property ? c.observations : 0);
    } else if (column == "totalObservations") {
      value = count(c.observations);
    } else if (column == "sourceNodeLabels") {
      // Missing endpoints give an empty list here, whereas a missing node label gives null.
      value = c.endpoints ? single_string_list(c.endpoints->source) : Value::list({});
    } else if (column == "targetNodeLabels") {
      value = c.endpoints ? single_string_list(c.endpoints->target) : Value::list({});
    }
    // A column name that matched no branch leaves `value` empty and is not bound at all, which
    // differs from binding null.
    if (value) row.bind_value(output_name(item), std::move(*value));
  }
}

// Pairs recorded with the type "Null" carry no type information and are left out.
std::vector<TypedProperty> typed_properties(std::vector<TypedProperty> pairs) {
  // This must run before the callers test for emptiness: a type whose properties are all recorded
  // as "Null" then counts as having none and still gets its single row.
  std::erase_if(pairs, [](const TypedProperty& p) { return p.second == "Null"; });
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

void node_rows(const dir_graph::DirGraph& graph, const std::vector<YieldItem>& items, std::vector<ResultRow>& rows) {
  for (const NodeTypeSummary& summary : schema_overview(graph)) {
    const std::vector<TypedProperty> properties =
        typed_properties({summary.properties.begin(), summary.properties.end()});
    RowContext context;
    context.type = &summary.name;
    context.node_label = &summary.name;
    context.observations = summary.node_count;
    // A type without properties still appears, as one row whose `propertyName` and `propertyTypes`
    // are null.
    if (properties.empty()) append_row(rows, context, items);
    for (const TypedProperty& property : properties) {
      context.property = &property;
      append_row(rows, context, items);
    }
  }
}

// Writes, for each type, endpoint pairs times properties rows, with a type lacking properties
// counted as one. With 2 source types, 3 target types and 4 properties the extended form gives 6 *
// 4 = 24 rows, the plain form 4.
void relationship_rows(const dir_graph::DirGraph& graph, TypedSchemaColumns columns,
                       const std::vector<YieldItem>& items, std::vector<ResultRow>& rows) {
  const auto& metadata = graph_connection_type_metadata(graph);
  for (const ConnectionTypeSummary& summary : schema_overview_connection_types(graph)) {
    const dir_graph::ConnectionTypeInfo* info = nullptr;
    if (metadata)
      if (const auto found = metadata->find(summary.name); found != metadata->end()) info = &found->second;
    std::vector<TypedProperty> pairs;
    for (const std::string& name : summary.property_names) {
      // A property that the summary names but the metadata has no type for is reported as "Any",
      // so it is not lost. One recorded as "Null" is dropped further down.
      std::string dtype = "Any";
      if (info != nullptr)
        if (const auto recorded = info->property_types.find(name); recorded != info->property_types.end())
          dtype = recorded->second;
      pairs.emplace_back(name, std::move(dtype));
    }
    const std::vector<TypedProperty> properties = typed_properties(std::move(pairs));
    std::vector<std::optional<Endpoints>> endpoint_pairs;
    // The pairs are the full cross product of the summary's source and target types.
    if (columns == TypedSchemaColumns::Extended)
      for (const std::string& source : summary.source_types)
        for (const std::string& target : summary.target_types) endpoint_pairs.push_back(Endpoints{source, target});
    // One empty entry keeps the loop below running once, both for the plain columns and for an
    // extended type with no source or no target types.
    if (endpoint_pairs.empty()) endpoint_pairs.emplace_back();
    for (const std::optional<Endpoints>& endpoints : endpoint_pairs) {
      RowContext context;
      context.type = &summary.name;
      context.endpoints = endpoints ? &*endpoints : nullptr;
      context.observations = summary.edge_count;
      if (properties.empty()) append_row(rows, context, items);
      for (const TypedProperty& property : properties) {
        context.property = &property;
        append_row(rows, context, items);
      }
    }
  }
}

}  // namespace

std::vector<ResultRow> typed_schema_rows(const dir_graph::DirGraph& graph, TypedSchemaForm form,
                                         TypedSchemaColumns columns, const std::vector<YieldItem>& items) {
  std::vector<ResultRow> rows;
  if (form == TypedSchemaForm::Node) {
    node_rows(graph, items, rows);
  } else {
    relationship_rows(graph, columns, items, rows);
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
