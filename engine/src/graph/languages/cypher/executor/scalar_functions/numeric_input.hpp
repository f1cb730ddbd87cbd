#pragma once

#include <optional>

#include "graph/languages/cypher/executor/eval_result.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// A number as the float-valued functions read it: a UniqueId (its unsigned 32-bit value), an Int64 or a
// Float64 as a double; nothing for every other kind, Null included.
inline std::optional<double> numeric_input(const Value& v) noexcept {
  switch (v.kind()) {
    case ValueKind::UniqueId:
      return static_cast<double>(v.as_unique_id());
    case ValueKind::Int64:
      return static_cast<double>(v.as_int64());
    case ValueKind::Float64:
      return v.as_float64();
    default:
      return std::nullopt;
  }
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
