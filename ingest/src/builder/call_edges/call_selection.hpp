#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::call_edges {

// The most candidates a call is selected among: a longer list stays as the name lookup left it (it is
// ambiguous anyway), so that a name shared by thousands of functions costs no walk over all of them.
inline constexpr std::size_t kSelectableCandidates = 64;

// Narrows a call's last candidates (qualified names, in order) by what the call itself decides. First a Julia
// method that cannot take the types the call states for its arguments goes (see julia_may_take), whatever
// remains; then each step only when it keeps at least one candidate:
// - a definition is called, never its declaration: declarations without a body go when a definition remains;
// - where the site counts its arguments, a candidate must take that many (defaults and variadic parameters
//   allowed for);
// - where the site states some of its arguments' types, a candidate must be declared with as many of them as
//   the best candidate is (a C++ class's value also fits a parameter of a class it derives from or an alias
//   names); where none is, the overloads of a C++ operator whose parameter is their own template parameter,
//   which take the operand as it is, the pointer form (`T* const&`) for an operand stated to be a pointer.
// A candidate without a record counts as a definition that takes any number of arguments.
void select_by_call(std::vector<std::string_view>& candidates, const CallSite& site, const CallIndexes& indexes);

// Adds to a C++ call's candidates the definitions in other modules of the function declarations among them (see
// CallIndexes::cpp_definitions_of), once each, so that the call selects a definition over its declaration
// wherever the source file that defines it lies.
void add_member_definitions(std::vector<std::string_view>& candidates, const CallIndexes& indexes);

// Whether `scope` is `caller` or a scope that holds it: the caller's name goes on after it with a separator.
bool encloses(std::string_view scope, std::string_view caller);

// The nested functions among `nested` that the innermost function (a function, not a class) enclosing `caller`
// (or the caller itself) defines, into `out`; false, with `out` empty, when no function enclosing the caller
// defines any of them.
bool innermost_enclosing(std::span<const std::string_view> nested, std::string_view caller, const CallIndexes& indexes,
                         std::vector<std::string_view>& out);

// Whether `name` is written as a whole word in the function's template parameter list.
bool names_template_parameter(const ParsedFunction& function, std::string_view name);

// Whether a function takes `count` arguments: at least its parameters without a default, at most all of them
// unless one is variadic. A lone unnamed `void` parameter (`f(void)`) is no parameter.
bool takes_arguments(const ParsedFunction& function, std::uint32_t count);

// Whether a C++ function is defined as deleted (`T& operator=(const T&) = delete;`): a call the compiler
// refuses, so no call reaches it.
bool is_deleted(const ParsedFunction& function);

// Whether a C++ function defined in a source file (not a header) is out of sight of a caller in another file:
// no header that other files include declares it (CallIndexes::cpp_source_only), and the caller's file neither
// includes the file that defines it nor includes the one header that declares it. Such a definition is
// another translation unit's; a header's call cannot reach it.
bool hidden_in_other_source(const ParsedFunction& function, std::string_view caller_file, const CallIndexes& indexes);

// Whether a C# method is private to a type that neither is nor encloses `caller`'s: a member written `private`
// or without an access modifier in a class or struct is callable only inside that type and the types nested in
// it. An explicit interface implementation (`void IWriter.Render()`) is called through the interface.
bool private_to_other_type(const ParsedFunction& method, std::string_view caller, const CallIndexes& indexes);

// Whether `method` is an extension method (its first parameter is marked as the receiver, C#'s `this`) that a
// value of the type `type` (a simple name, generic types with their arity: ``Map`1``) can be called with: its
// receiver parameter is declared with that type, one of its ancestors, `object` or one of the method's own type
// parameters.
bool extends_type(const ParsedFunction& method, std::string_view type, const CallIndexes& indexes);

// Whether the methods a guess by name left are owned by types of more than one family: no type of the tree is
// every owner or an ancestor of every owner. An interface and its implementations, or classes deriving from one
// base, are one family; a library interface two unrelated classes implement (`JsonSerializable`) makes none.
// False where a candidate has no owner.
bool spans_unrelated_types(std::span<const std::string_view> candidates, const CallIndexes& indexes);

// Whether a Julia call can reach `method` by what it states: a method that a project adds to another
// module's function (`Base.show(io::IO, w::Weights)`, `function Statistics.mean(w::Weights)`) is one of that
// function's methods, as is a method defined under a name the file (or a file including it) imports from
// another module (`import Statistics: mean`, then `mean(A, w::AbstractWeights)`); a call reaches it only
// when one of its positional arguments is stated (by the caller's own parameter) to be of the type, or a
// subtype of the type, the method declares in that place.
// Every other function is reachable.
bool reaches_added_method(const ParsedFunction& method, const CallSite& site, const CallIndexes& indexes);

}  // namespace vantrel::ingest::call_edges
