#pragma once

#include <cstdint>
#include <optional>

#include "graph/languages/cypher/executor/expression/scan_eval.hpp"

// A stored timestamp read without building its value, for scans that only need to know whether a node's
// timestamp lies beyond a bound. The read is trusted only where the typed cell alone decides the property:
// a store of one in-memory segment, with no mapped base and no overflow bag beneath its columns.
namespace tessel::graph::languages::cypher::executor {

// The node's timestamp cell of the slot as microseconds since 1970-01-01T00:00:00; none when the slot is not
// a stored property in such a store's timestamp column, or for a row beyond the store, an absent row or a
// null cell. A cell whose count names no representable timestamp reads as none, as the property read
// gives null for it.
std::optional<std::int64_t> stored_timestamp_micros(const ResolvedSlot& slot, const ScanNodeHandle& handle);

// A timestamp as such a count, when its fraction is a whole number of microseconds (so that the count orders
// it exactly among stored cells); none otherwise.
std::optional<std::int64_t> whole_micros_of(const datatypes::Value& value);

}  // namespace tessel::graph::languages::cypher::executor
