#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::ingest::julia {

// A type of Julia's own library that arguments are often written as: a literal's (`1` is an `Int`), a range's,
// an array's, a type's own value (`Int` passed as an argument is a `Type`). `parent` is its supertype (empty
// for `Any`); `dimensions` the number of dimensions every value of it has (a range's 1), 0 where that is open.
struct JuliaBaseType {
  std::string_view name;
  std::string_view parent;
  std::uint8_t dimensions = 0;
};

// A library type as a name writes it: the type, and the dimensions the name fixes (`Vector` is `Array` of 1,
// `AbstractMatrix` is `AbstractArray` of 2), 0 where it fixes none.
struct JuliaBaseView {
  const JuliaBaseType* type = nullptr;
  std::uint8_t dimensions = 0;
};

// The library type a name stands for, none for every other name (the tree's own types, other packages'
// types, type parameters). Aliases (`Int64`, `NTuple`) stand for the type they name.
std::optional<JuliaBaseView> julia_base_type(std::string_view name);

// Whether `type` is `ancestor` or lies below it.
bool julia_base_below(const JuliaBaseType& type, const JuliaBaseType& ancestor);

// The members of a library union written by its alias (`AbstractVecOrMat` is `AbstractVector` or
// `AbstractMatrix`), none for every other name.
std::optional<std::pair<std::string_view, std::string_view>> julia_union_members(std::string_view name);

// The type arguments a type's text writes, split at its own commas and trimmed: `NTuple{2,UnitRange{Int}}`
// gives `2` and `UnitRange{Int}`; none where it writes no braces (or they do not close at its end).
std::vector<std::string_view> julia_type_arguments(std::string_view type);

}  // namespace vantrel::ingest::julia
