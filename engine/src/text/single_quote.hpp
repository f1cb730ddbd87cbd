#pragma once

#include <string>
#include <string_view>

namespace tessel::text {

// The text between single quotes, as error messages name a column, a variable or a store: nothing inside is
// escaped, since these texts only show a name to a reader.
inline std::string single_quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace tessel::text
