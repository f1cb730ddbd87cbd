#pragma once

#include <tree_sitter/api.h>

#include <vector>

#include "parsers/go/go_type_qualifier.hpp"
#include "parsers/go/go_value_types.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::go {

// Appends the functions that `node` uses as values without calling them, when `node` is a place that holds
// values: the arguments of a call (`http.HandleFunc("/", handler)`), the elements and keyed values of a
// composite literal (`map[string]func(){"a": run}`), the right side of an assignment or declaration
// (`f := c.Bump`) and the results of a return statement. Any other node appends nothing, so the body walk can
// offer it every node.
// A value is a reference when it is a bare name that the function does not bind at that point and that names
// no type or typed package-level variable of the file (the package-level function of that name), or a method
// value `x.M` where x is bound in the function to a value of a type the file declares M on (the method M); any
// other selector is a field read or a package member, whose short name alone would pick a project function of
// the same name, unless its operand is a package the file imports (`tbl[k] = pkg.F`: the function F of that
// package). A method expression, `T.M` or `(*T).M` of a type of the file or of an imported package, is the
// method M of T. These two are written by their qualified names as `types` writes them. A generic function with
// its type arguments (go_instantiated_function) is that function.
void add_go_function_refs(TSNode node, const GoValueFacts& facts, const GoTypeQualifier& types,
                          std::vector<FunctionRef>& refs);

// The function that a generic instantiation `f[T]` or `pkg.F[*T]` at byte `at` names, read as the index
// expression the grammar makes of it: the operand, where it is a function of the file that declares results
// (`NewSet[T any]() *Set[T]`) or a member of a package the file imports, neither bound in the function; any
// other expression, a table's element included, as it is.
TSNode go_instantiated_function(TSNode expression, const GoValueFacts& facts, const GoTypeQualifier& types,
                                std::uint32_t at);

}  // namespace vantrel::ingest::go
