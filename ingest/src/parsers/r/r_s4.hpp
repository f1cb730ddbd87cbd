#pragma once

#include <cstddef>

#include "parsers/r/r_context.hpp"

namespace vantrel::ingest::r {

// The S4 declarations of the top-level statement at `index`, a call to setClass, setMethod or setGeneric
// written with literal names: nothing is evaluated, so a call of another shape records nothing.
void r_set_class(RContext& context, std::size_t index);
void r_set_method(RContext& context, std::size_t index);
void r_set_generic(RContext& context, std::size_t index);

}  // namespace vantrel::ingest::r
