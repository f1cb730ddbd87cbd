#pragma once

#include <cstddef>
#include <string_view>

namespace ferrule::support {

// The deepest nesting of arrays and objects in a JSON text (strings skipped), found without parsing: a message
// nested deeper than a recursive reader can follow must be refused before it reaches one.
std::size_t json_nesting_depth(std::string_view text);

}  // namespace ferrule::support
