#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::call_edges {

// Splits a qualified name at whichever of its last "::", "." and "/" ends furthest right: (qualifier, name),
// views into `text`; either part may be empty. None when the text holds no separator.
std::optional<std::pair<std::string_view, std::string_view>> split_call_target(std::string_view text);

// A qualified name's qualifier and the qualifier's own simple name: split_call_target's first part and the
// simple_part of it, views into `text`. None when the text holds no separator.
struct QualifierParts {
  std::string_view qualifier;
  std::string_view simple_qualifier;
};
std::optional<QualifierParts> split_qualifier(std::string_view text);

// The simple name part of `text`: the name of split_call_target, or the whole text without a separator.
std::string_view simple_part(std::string_view text);

// A C++ name's scopes without the file it is defined in (`include/fmt/base::fmt::detail::buffer` gives
// `fmt::detail::buffer`): a class and a method defined in another file share it.
std::string_view scope_path(std::string_view qualified);

// The scope a C++ scope path's last name is declared in (`testing::internal::f` gives `testing::internal`);
// empty for a name of the top scope.
std::string_view enclosing_scope(std::string_view path);

// Whether the function is nested in another: its "nesting_depth" extra is an integer above zero.
bool has_nesting_depth(const ParsedFunction& function);

// The name an overloaded function was known by before it got its signature digest: the text before a final
// "#" followed by exactly 64 hexadecimal digits. None for any other name.
std::optional<std::string_view> digest_base(std::string_view qualified_name);

// Whether two records of a function declare the same parameters, kind by kind and type by type (their names
// and defaults aside): a declaration and the definition written for it.
bool same_parameter_types(const ParsedFunction& a, const ParsedFunction& b);

// The call-resolution language group of a qualified name whose file gives none: 0 for a "::" path, 1 for a
// "/" path, 2 otherwise.
std::uint8_t group_from_name(std::string_view qualified_name);

}  // namespace vantrel::ingest::call_edges
