#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "hashing/flat_hash.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::call_edges {

// Whether a Julia method may be the one a call runs, by the types the call states for its positional
// arguments (see julia_argument_kind): false when some argument is of a type no value of which is of the type
// the method declares in its place (a tuple for `k::Integer`, a range for `wv::AbstractWeights`, a matrix for
// `z::AbstractVector`, `Int` itself for `weights::AbstractVector`). Julia's library types are told apart by
// their supertypes and dimensions, the tree's by the supertypes it declares; a type neither names, a type
// parameter or a union with such a member may be of any type. A method of a parametric type's constructor
// (`Point{T}(x::T) where {T} = ...`) is never what a call of the bare name runs.
bool julia_may_take(const ParsedFunction& method, std::span<const std::string> argument_types,
                    const CallIndexes& indexes);

// Drops the Julia methods among `candidates` that another candidate shadows for every value the call may
// pass: where both take every value of each stated argument type and the other declares narrower types
// (`k::Integer` over `k::Real` for a literal `1`), with the same declarations where no type is stated. A
// method for a subtype of a stated type stays: it runs for the values of that subtype.
void julia_keep_most_specific(std::vector<std::string_view>& candidates, std::span<const std::string> stated,
                              const CallIndexes& indexes);

// Whether a Julia definition's head names its function through a module (`Base.show(...)`): a method added to
// another module's function.
bool julia_adds_to_module_function(const ParsedFunction& function);

// The kind a call of each Julia function name of the tree gives (see ParsedFunction::returned_kind), where every
// method of the name gives the same one and none is added to another module's function (whose own methods give
// other kinds): `Base.sum(w::Weights)` says nothing of what `sum(x)` gives. A kind may itself be the value of
// another call (`weights()`), read on lookup.
using JuliaReturnedKinds = hashing::FlatHashMap<std::string_view, std::string_view>;
JuliaReturnedKinds build_julia_returned_kinds(std::span<const ParsedFunction> functions, const CallIndexes& indexes);

// Whether an argument kind of a Julia call is the value of a call (`weights()`, see kCallValueMark).
bool julia_states_call_value(std::span<const std::string> argument_types);

// Replaces each argument kind that is the value of a call of one of the tree's functions by the kind that
// call gives (through a chain of such calls), or by none where that is not known; clears the list where no
// kind is left.
void julia_read_call_values(std::vector<std::string>& argument_types, const CallIndexes& indexes);

}  // namespace vantrel::ingest::call_edges
