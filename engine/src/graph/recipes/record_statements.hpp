#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "error/engine_error.hpp"
#include "graph/engine/engine.hpp"
#include "param/query_params.hpp"

// How the record stores (skills, recipes) reach the graph: one writing statement with parameters, and the
// property columns of every node of one type, in the type's own order.
namespace tessel::graph::recipes {

// Runs one writing statement with `params` and no deadline; its rows are not used.
std::expected<void, error::EngineError> run_record_write(engine::Engine& engine, engine::Graph& graph,
                                                         std::string_view text, const param::QueryParams& params);

// For every node of `type` (none when the type is absent), the values of `properties` in that order, Null for a
// missing property.
std::expected<std::vector<std::vector<datatypes::Value>>, error::EngineError> read_type_properties(
    engine::Engine& engine, const engine::Graph& graph, std::string_view type, const std::vector<std::string>& properties);

// The lenient text of a stored property: a string itself, the empty text for Null, else the value's plain text.
std::string property_text(const datatypes::Value& value);

// A string gives one text; a list gives the plain text of each element; anything else gives none.
std::vector<std::string> property_texts(const datatypes::Value& value);

}  // namespace tessel::graph::recipes
