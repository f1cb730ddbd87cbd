#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parsers/go/go_file_types.hpp"
#include "parsers/go/go_scope.hpp"

namespace vantrel::ingest::go {

// What an expression's value is known to be, as far as one file shows it.
struct GoValueFacts {
  std::string_view source;
  const GoFileTypes& file;
  const GoScope* scope = nullptr;  // null at package level
};

// The named type of the value of `expression` used at byte `at`, where the source states it: a composite
// literal T{...} or &T{...}, new(T), a conversion T(x) to a type of the file, a call of a function of the
// file with a declared result or of a method of the file on a value of known type, a local or package-level
// variable of known type, a field of a struct of the file. Anything else, calls into other files and packages
// included, is unknown: a guessed type would cut a correct edge.
std::optional<std::string> go_expression_type(TSNode expression, const GoValueFacts& facts, std::uint32_t at);

// The i-th result type of a call of a function or method of the file, for `a, b := f()`; unknown past its
// results.
std::optional<std::string> go_call_result_type(TSNode call, const GoValueFacts& facts, std::uint32_t at,
                                               std::size_t index);

}  // namespace vantrel::ingest::go
