#pragma once

#include <cstdint>

namespace tessel::graph::languages::cypher {

// How a statement asks for its result to be written: as the front end's own table, or as CSV text.
enum class QueryOutputFormat : std::uint8_t { Default, Csv };

}  // namespace tessel::graph::languages::cypher
