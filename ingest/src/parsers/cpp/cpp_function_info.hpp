#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string_view>

#include "parsers/cpp/cpp_context.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::cpp {

// The function record of a definition, a prototype or a class member whose direct children hold the function's
// declarator. `owner` is the simple name of the enclosing class for methods. Appends nothing; the caller
// appends the record and may adjust it (method access, template and linkage marks).
ParsedFunction cpp_function_info(const CppContext& context, TSNode node, std::string_view scope, bool is_method,
                                 std::optional<std::string_view> owner);

}  // namespace vantrel::ingest::cpp
