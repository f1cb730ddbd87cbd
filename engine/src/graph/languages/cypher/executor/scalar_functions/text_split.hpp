#pragma once

#include <string_view>

#include "datatypes/value.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// split(): a List of the String pieces between non-overlapping occurrences of `delimiter`, left to right, empty
// pieces kept; an empty text gives one empty piece; an empty delimiter gives one piece per character.
datatypes::Value split_text(std::string_view text, std::string_view delimiter);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
