#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/candidate_selection.hpp"
#include "hashing/flat_hash.hpp"

namespace vantrel::ingest::call_edges {

// Keeps the candidates of `name` owned by one of `ancestors` (simple type names), with `scratch` holding the
// positions the selection may view until the end of the site; how many were kept (0: unchanged).
std::size_t narrow_to_ancestors(Selection& list, std::string_view name,
                                const hashing::FlatHashSet<std::string_view>& ancestors, const CallIndexes& idx,
                                std::vector<std::uint32_t>& scratch);

// What a receiver's stated type decided among a site's candidates.
enum class StatedType : std::uint8_t {
  unreachable,       // the type owns none of them and nothing adds one: no project function is called
  owned,             // the list holds what the type (or, for an interface, what implements it) defines
  inherited,         // the list holds several candidates the type's ancestors own
  inherited_once,    // the list holds the one candidate an ancestor of the type owns
  added,             // the list holds what extensions add; the type decides no more than an unknown one would
};

// A receiver whose type the source states (`type`, possibly with its module) reaches that type's methods and
// its ancestors' only: a method of a built-in, standard-library or external type is no project method of the
// same name. Where the type owns none, the language's rules say what else it may reach: the extensions of a
// language grouped in libraries, a C# value's extension methods, a Swift library type's protocol extensions.
// `of_other_value`: the receiver is another value than the caller's own; `top` is the name's top-level list;
// `caller` is the calling function's qualified name.
StatedType narrow_to_stated_type(Selection& list, std::string_view name, std::span<const std::string_view> top,
                                 std::string_view type, bool of_other_value, const CallRules& rules,
                                 const CallIndexes& idx, std::vector<std::uint32_t>& ancestor_scratch,
                                 std::vector<std::uint32_t>& extension_scratch, std::string_view caller);

// Whether the C++ member operator `member` (`bool operator==(const iterator&) const`) cannot take the other
// operand the call states (`argument`, see value_class): both are classes of the tree, the operand's is not the
// parameter's nor derived from it. A class's simple name is shared by many (`iterator`), and one of them may
// be another scope's.
bool operator_refuses_operand(std::string_view member, std::string_view argument, const CallIndexes& idx);

// The free C++ operators (a friend its class body defines included) an operator written on a value of the
// class `type` reaches where that class and its ancestors own no operator of the name: those of `top` whose
// first parameter is declared with the class or one of its ancestors, and that take the other operand when the
// call passes one (`operand_count`: 1 for `a != b`, 0 for `*it`) with its second parameter declared with
// the class the other operand's stated kind names (`argument`, see value_class), declared in the caller's file
// `caller_file` or one it includes: a class's simple name is shared by many (`iterator`, which a library's
// `using iterator = const char*` also names), so both operands' classes must agree, and an operator of a file
// the caller does not see is another class's. Empty where none is.
std::vector<std::string_view> free_operators_taking(std::span<const std::string_view> top, std::string_view type,
                                                    std::uint32_t operand_count, std::string_view argument,
                                                    std::string_view caller_file, const CallIndexes& idx);

}  // namespace vantrel::ingest::call_edges
