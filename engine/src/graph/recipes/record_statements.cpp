/*
 * Gives the record stores their access to the graph and the conversion of stored values to text.
 * Reads build one MATCH whose result columns follow the order of the requested properties, which
 * lets callers index rows by position. Engine errors are passed on unchanged.
 */
#include "graph/recipes/record_statements.hpp"

#include "datatypes/value_text.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/engine/graphs.hpp"

namespace tessel::graph::recipes {

std::expected<void, error::EngineError> run_record_write(engine::Engine& engine, engine::Graph& graph,
                                                         std::string_view text, const param::QueryParams& params) {
  engine::QueryOptions options;
  // The options hold a pointer, so the parameters must outlive the call; the caller's reference
  // ensures that here.
  options.params = &params;
  auto written = engine::execute_write(engine, graph, text, std::move(options));
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

std::expected<std::vector<std::vector<datatypes::Value>>, error::EngineError> read_type_properties(
    engine::Engine& engine, const engine::Graph& graph, std::string_view type,
    const std::vector<std::string>& properties) {
  // A null graph or an absent type answers with no rows before any query runs, so a graph without
  // records is not an error.
  if (!graph || !engine::has_node_of_type(*graph, type)) return std::vector<std::vector<datatypes::Value>>{};
  // Type and property names are this module's own constants, never outside input.
  std::string text = "MATCH (n:" + std::string(type) + ") RETURN ";
  // For the properties "name" and "tool" the text ends in "RETURN n.name AS c0, n.tool AS c1"; the
  // numbered aliases keep column names distinct.
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (i > 0) text += ", ";
    text += "n." + properties[i] + " AS c" + std::to_string(i);
  }
  auto result = engine.query(*graph, text, engine::QueryOptions{});
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(result->rows);
}

std::string property_text(const datatypes::Value& value) {
  if (value.is(datatypes::ValueKind::String)) return value.as_string();
  if (value.is_null()) return {};
  return datatypes::value_to_text(value);
}

std::vector<std::string> property_texts(const datatypes::Value& value) {
  std::vector<std::string> texts;
  if (value.is(datatypes::ValueKind::String)) {
    texts.push_back(value.as_string());
  } else if (value.is(datatypes::ValueKind::List)) {
    for (const auto& element : value.as_list()) texts.push_back(datatypes::value_to_text(element));
  }
  return texts;
}

}  // namespace tessel::graph::recipes
