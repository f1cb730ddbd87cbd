#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::function_edges {

// A DECORATES row: the function implementing a decorator, the decorated function and the decorator text as
// written (arguments included).
struct DecoratorEdge {
  std::string decorator;
  std::string function;
  std::string decorator_name;

  friend bool operator==(const DecoratorEdge&, const DecoratorEdge&) = default;
};

// A REFERENCES_FN row: a function whose body uses another function as a value, at the first such line.
struct FunctionRefEdge {
  std::string caller;
  std::string callee;
  std::uint32_t line = 0;

  friend bool operator==(const FunctionRefEdge&, const FunctionRefEdge&) = default;
};

// The name a decorator text is looked up under: before its first "(", trimmed, after its last "::" or else
// its last "."; none when nothing is left before the cut.
std::optional<std::string_view> decorator_lookup_name(std::string_view decorator);

// Decorators resolved to the one function each denotes as seen from the decorated function's file; a
// function is never its own decorator and gets each decorator function once (the first text wins). Rows in
// function order, then decorator order.
std::vector<DecoratorEdge> resolve_decorators(std::span<const ParsedFunction> functions);

// Function names used as values, looked up exactly as recorded under the same visibility rule; one row per
// (caller, callee) with the first line, never to the caller itself. In a TypeScript or JavaScript file, a name
// whose head the file binds by an import (`files` gives the bindings) goes where the import points, and nowhere
// when that is no one function: a same-named function elsewhere is not the one the file names.
std::vector<FunctionRefEdge> resolve_function_references(std::span<const ParsedFunction> functions,
                                                         std::span<const ParsedFile> files = {});

}  // namespace vantrel::ingest::function_edges
