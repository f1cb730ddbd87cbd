#pragma once

#include <cstdint>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::mutation {

// How a batch stores the cells of its property columns: as given (a graph merge copies stored values, the
// engine's own provisional rows), or in their write form (`normalise_write_value`), which the batch loads use
// so that one value spelled as a whole float, a unique id, a date text or a midnight date-time is stored as one
// kind.
enum class RowValues : std::uint8_t { AsGiven = 0, Normalised = 1 };

// Whether a node batch stores the property's cells in their write form. A property keeps the value as given
// when something declares its kind, since that declaration and the checks that enforce it judged the value as
// given: a field type of the type's schema, a property type constraint, a uniqueness key (its check compares
// the values as given, so two spellings of one value stored alike would slip past it), or a validity bound of a
// declaration the batch is judged under (a closed to bound given as midnight ends at that instant, as a date it
// covers the day).
bool node_property_takes_write_form(const dir_graph::DirGraph& graph, std::string_view node_type,
                                    std::string_view property);

// The same for a relationship property: a property type of the type's schema, a property type constraint of
// the type, or a validity bound of one of the type's declarations keeps the value as given.
bool edge_property_takes_write_form(const dir_graph::DirGraph& graph, std::string_view connection_type,
                                    std::string_view property);

}  // namespace tessel::graph::mutation
