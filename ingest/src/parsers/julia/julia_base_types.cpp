/*
 * Answers what the module needs to know of Julia's library types from their names alone, using two
 * constant tables and plain text scanning. A name is first exchanged for the type it is an alias
 * of, then looked up, and the result points into the type table; the subtype test climbs that
 * table through parent names and compares entries by address. Union aliases and type arguments are
 * handled apart from the tables, and give back names that can be looked up in turn.
 */
#include "parsers/julia/julia_base_types.hpp"

#include <algorithm>
#include <iterator>

namespace vantrel::ingest::julia {
namespace {

// A tree of single supertypes, as Julia's own is: two of these types share a value only when one of them lies
// below the other (and, for arrays, their dimensions may agree). Array kinds that take in values of several
// families (`StridedArray`, `DenseVector` views) are left out, so that nothing is told about them.
constexpr JuliaBaseType kBaseTypes[] = {
    {"Any", "", 0},
    {"Number", "Any", 0},
    {"Real", "Number", 0},
    {"Complex", "Number", 0},
    {"Integer", "Real", 0},
    {"Signed", "Integer", 0},
    {"Unsigned", "Integer", 0},
    {"Bool", "Integer", 0},
    {"Int", "Signed", 0},
    {"Int8", "Signed", 0},
    {"Int16", "Signed", 0},
    {"Int32", "Signed", 0},
    {"Int128", "Signed", 0},
    {"BigInt", "Signed", 0},
    {"UInt", "Unsigned", 0},
    {"UInt8", "Unsigned", 0},
    {"UInt16", "Unsigned", 0},
    {"UInt32", "Unsigned", 0},
    {"UInt128", "Unsigned", 0},
    {"AbstractFloat", "Real", 0},
    {"Float64", "AbstractFloat", 0},
    {"Float32", "AbstractFloat", 0},
    {"Float16", "AbstractFloat", 0},
    {"BigFloat", "AbstractFloat", 0},
    {"Rational", "Real", 0},
    {"AbstractIrrational", "Real", 0},
    {"AbstractString", "Any", 0},
    {"String", "AbstractString", 0},
    {"SubString", "AbstractString", 0},
    {"AbstractChar", "Any", 0},
    {"Char", "AbstractChar", 0},
    {"Symbol", "Any", 0},
    {"Nothing", "Any", 0},
    {"Missing", "Any", 0},
    {"Function", "Any", 0},
    {"Val", "Any", 0},
    {"AbstractRNG", "Any", 0},
    {"Tuple", "Any", 0},
    {"NamedTuple", "Any", 0},
    {"Type", "Any", 0},
    {"DataType", "Type", 0},
    {"UnionAll", "Type", 0},
    {"AbstractDict", "Any", 0},
    {"Dict", "AbstractDict", 0},
    {"AbstractSet", "Any", 0},
    {"Set", "AbstractSet", 0},
    {"AbstractArray", "Any", 0},
    {"DenseArray", "AbstractArray", 0},
    {"Array", "DenseArray", 0},
    {"BitArray", "AbstractArray", 0},
    {"AbstractRange", "AbstractArray", 1},
    {"OrdinalRange", "AbstractRange", 1},
    {"AbstractUnitRange", "OrdinalRange", 1},
    {"UnitRange", "AbstractUnitRange", 1},
    {"StepRange", "OrdinalRange", 1},
};

struct Alias {
  std::string_view name;
  std::string_view type;
  std::uint8_t dimensions;
};
// Each target must be a name in `kBaseTypes`, since a lookup follows one alias only: a target that
// was itself an alias would find nothing.
constexpr Alias kAliases[] = {
    {"Int64", "Int", 0},           {"UInt64", "UInt", 0},           {"NTuple", "Tuple", 0},     {"Dims", "Tuple", 0},
    {"Vector", "Array", 1},        {"Matrix", "Array", 2},          {"AbstractVector", "AbstractArray", 1},
    {"AbstractMatrix", "AbstractArray", 2}, {"DenseVector", "DenseArray", 1}, {"DenseMatrix", "DenseArray", 2},
    {"BitVector", "BitArray", 1},  {"BitMatrix", "BitArray", 2},
};

// The whole name has to match, so `Array{Int}` is not found while `Array` is. The pointer is to a
// constant table entry, so it stays valid and one type always has one address.
const JuliaBaseType* find_type(std::string_view name) {
  const auto found = std::find_if(std::begin(kBaseTypes), std::end(kBaseTypes),
                                  [name](const JuliaBaseType& t) { return t.name == name; });
  return found == std::end(kBaseTypes) ? nullptr : &*found;
}

}  // namespace

std::optional<JuliaBaseView> julia_base_type(std::string_view name) {
  std::uint8_t dimensions = 0;
  const auto alias =
      std::find_if(std::begin(kAliases), std::end(kAliases), [name](const Alias& a) { return a.name == name; });
  if (alias != std::end(kAliases)) {
    name = alias->type;
    dimensions = alias->dimensions;
  }
  const JuliaBaseType* type = find_type(name);
  if (type == nullptr) return std::nullopt;
  // The alias's dimensions win when it fixes them: `Vector` gives `Array` with 1. Otherwise the
  // type's own stand: `UnitRange` gives 1, `Array` 0.
  return JuliaBaseView{type, dimensions != 0 ? dimensions : type->dimensions};
}

// `ancestor` must be the table's own entry, as julia_base_type gives it; a copy with equal fields
// has another address and would not match.
bool julia_base_below(const JuliaBaseType& type, const JuliaBaseType& ancestor) {
  // From `Int` the climb goes `Signed`, `Integer`, `Real`, `Number`, `Any`, and stops there on the
  // empty parent. A parent name absent from the table would also end it, with false.
  for (const JuliaBaseType* at = &type; at != nullptr; at = at->parent.empty() ? nullptr : find_type(at->parent)) {
    if (at == &ancestor) return true;
  }
  return false;
}

std::optional<std::pair<std::string_view, std::string_view>> julia_union_members(std::string_view name) {
  using Members = std::pair<std::string_view, std::string_view>;
  if (name == "AbstractVecOrMat") return Members{"AbstractVector", "AbstractMatrix"};
  if (name == "VecOrMat") return Members{"Vector", "Matrix"};
  return std::nullopt;
}

// The pieces are views into the text behind `type`, which must outlive them.
std::vector<std::string_view> julia_type_arguments(std::string_view type) {
  std::vector<std::string_view> pieces;
  const std::size_t open = type.find('{');
  if (open == std::string_view::npos || !type.ends_with('}')) return pieces;
  // The closing brace checked above lies after `open`, so the length cannot wrap below zero;
  // `Array{}` leaves an empty `inner` and gives no pieces.
  const std::string_view inner = type.substr(open + 1, type.size() - open - 2);
  std::size_t depth = 0;
  std::size_t start = 0;
  const auto take = [&](std::size_t end) {
    std::string_view piece = inner.substr(start, end - start);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    if (!piece.empty()) pieces.push_back(piece);
  };
  for (std::size_t at = 0; at < inner.size(); ++at) {
    const char c = inner[at];
    if (c == '{' || c == '(') ++depth;
    // `depth` is unsigned, so a closer without an opener must leave it at 0 rather than wrap and
    // hide later commas.
    if ((c == '}' || c == ')') && depth > 0) --depth;
    // In `2,UnitRange{Int}` the comma at 1 splits; in `Tuple{A,B},C` the first comma is at depth 1
    // and does not.
    if (c == ',' && depth == 0) {
      take(at);
      start = at + 1;
    }
  }
  // No comma follows the last argument, so it is taken here.
  take(inner.size());
  return pieces;
}

}  // namespace vantrel::ingest::julia
