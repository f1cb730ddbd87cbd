#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>

#include "parsers/julia/julia_context.hpp"

namespace vantrel::ingest::julia {

// What a type head declares: `Name{T} <: Super{T}` gives Name, {T} and Super (never the supertype's own
// parameters).
struct JuliaTypeHead {
  std::string_view name;
  std::optional<std::string_view> type_parameters;
  std::optional<std::string_view> supertype;
};
std::optional<JuliaTypeHead> parse_julia_type_head(const JuliaSymbols& k, TSNode type_head, std::string_view source);

// The record of an abstract type or a struct (with its fields first; a struct's inner constructors are recorded
// as functions of the module, like outer ones). `previous` is the definition's previous named sibling, where its
// docstring would be.
void julia_abstract_info(JuliaContext& context, TSNode definition, TSNode previous, std::string_view module);
void julia_struct_info(JuliaContext& context, TSNode definition, TSNode previous, std::string_view module);

}  // namespace vantrel::ingest::julia
