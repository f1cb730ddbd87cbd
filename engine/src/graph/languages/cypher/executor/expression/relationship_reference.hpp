#pragma once

#include <cstdint>
#include <optional>

#include "datatypes/value.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

// A reference to a relationship binding: no type name, the relationship index, its endpoints and the
// binding's stamp, from which the relationship services find it again while it lives. A binding whose
// relationship the statement deleted reads as this too.
inline datatypes::RelValue relationship_reference(std::uint32_t edge, std::uint32_t start, std::uint32_t end,
                                                  const std::optional<datatypes::RelIncarnation>& incarnation) {
  datatypes::RelValue reference;
  reference.id = edge;
  reference.start_id = start;
  reference.end_id = end;
  reference.incarnation = incarnation;
  return reference;
}

}  // namespace tessel::graph::languages::cypher::executor::expression
