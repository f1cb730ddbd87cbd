#pragma once

#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher {

// Words of the dialect and catalogue names compare under ASCII case folding only: other bytes must match exactly.
using text::ascii_iequals;
using text::ascii_lower;
using text::ascii_lowered;
using text::ascii_uppered;

}  // namespace tessel::graph::languages::cypher
