#pragma once

#include <string_view>

#include "datatypes/value.hpp"

namespace tessel::graph::ontology {

// Whether a value of `kind` satisfies a property declared as `declared_type` (compared without regard to
// letter case). A name the engine does not know, such as "mixed" or "any", accepts every kind: declarations
// are audited elsewhere, and a write is not the place to refuse them. Allocation-free.
bool value_matches_declared_type(datatypes::ValueKind kind, std::string_view declared_type) noexcept;

}  // namespace tessel::graph::ontology
