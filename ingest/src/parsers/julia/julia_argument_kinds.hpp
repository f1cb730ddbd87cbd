#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/flat_hash.hpp"
#include "parsers/julia/julia_symbols.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::julia {

// What a function's own text tells of the values its calls pass: its parameters' declared types, the names
// its `where` clause gives types (a `T` passed is a type's value), and its locals bound once, by
// `name = value`, to a value whose kind the text writes (`z = view(Z, :, 1)`, `out = Matrix{Float64}(...)`).
struct JuliaCallerScope {
  std::span<const ParsedParameter> parameters;
  std::vector<std::string_view> type_parameters;
  hashing::FlatHashMap<std::string_view, std::string> locals;
};

// The mark after a function's name that an argument's kind is the value a call of that function gives
// (`weights(x)` states `weights()`): which kind that is, the tree's other files tell.
inline constexpr std::string_view kCallValueMark = "()";

// The scope of a function whose `where` text is `where` (none for no clause) and whose body is `body`.
JuliaCallerScope julia_caller_scope(const JuliaSymbols& k, std::span<const TSNode> body, std::string_view source,
                                    std::span<const ParsedParameter> parameters, std::string_view where);

// The type an argument's text states its value to be of, as Julia names types: `Int` for `1`, `Tuple` for
// `(a, b)`, `UnitRange` for `a:b`, `Type` for a type's name (`Int`, a `where` parameter), `AbstractMatrix`
// for `view(Z, :, 2:p)` of an array, a constructor's type for `Weights(w)`, a parameter's declared type for its
// name; empty where the text does not tell.
std::string julia_argument_kind(const JuliaSymbols& k, TSNode argument, std::string_view source,
                                const JuliaCallerScope& scope);

// The kind of the values a function whose body is `body` gives, as julia_argument_kind states kinds: the kind
// its declared return type `declared` names, else the kind the body's last expression and each of its
// `return`s agree on (`f(x) = Weights(x)`); empty where they disagree or one of them does not tell.
std::string julia_returned_kind(const JuliaSymbols& k, std::span<const TSNode> body, std::string_view source,
                                const JuliaCallerScope& scope, std::optional<std::string_view> declared);

}  // namespace vantrel::ingest::julia
