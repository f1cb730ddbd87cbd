#pragma once

#include <cstddef>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// Appends the inherent relation of `type_name` holding copies of its direct methods: the functions appended
// since `first_function` (those recorded while the type's body was walked) whose qualified name is the type's,
// `separator` and one more segment. Methods of nested types carry a further separator and do not count. Looking
// only at the body's own functions keeps a file's cost linear in its functions. Nothing is appended when no
// method qualifies.
void add_direct_methods_relation(ParseResult& result, std::string_view type_name, std::string_view separator,
                                 std::size_t first_function);

}  // namespace vantrel::ingest
