#pragma once

#include <cstdint>
#include <string_view>

// How a procedure meets a statement read as of an instant. Metadata procedures describe the graph, not its
// rows, so they run unchanged; graph algorithms and the embedding queries read the whole graph through its
// valid elements; every other procedure enumerates rows of its own and knows nothing of validity.
namespace tessel::graph::languages::cypher {

enum class ProcedureValidTimeClass : std::uint8_t { Metadata, WholeGraph, Unaware };

// The class of the procedure called as `name`: compared in lower case, a leading "tessel." removed.
ProcedureValidTimeClass procedure_valid_time_class(std::string_view name);

}  // namespace tessel::graph::languages::cypher
