#pragma once

#include <tree_sitter/api.h>

#include <vector>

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
// the same name.
void add_go_function_refs(TSNode node, const GoValueFacts& facts, std::vector<FunctionRef>& refs);

}  // namespace vantrel::ingest::go
