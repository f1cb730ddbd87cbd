#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <string_view>
#include <vector>

#include "parsers/cpp/cpp_declared_types.hpp"
#include "parsers/cpp/cpp_symbols.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::cpp {

// Appends the call sites of `node`'s subtree in document order, without entering nested function definitions
// (lambda bodies are entered). A plain callee keeps its name; a member call keeps the last object segment and
// the member (`p->q->go` gives `q.go`); a qualified call keeps its last two parts (`ns::Cls::make` gives
// `Cls.make`), a template call its name without the template arguments. Other callees (calls through
// expressions) are not recorded. Each site counts its arguments and, where the text states one, the family of
// each argument's type (see cpp_type_family): a literal's, a `new T`'s, or the declared type of a variable the
// function declares in the parameter list of `declarator` (the function declarator, or a null node) or in
// `node`. The calls of `head` (a trailing return type's `decltype(ctx.out())`, or a null node) come first: the
// function makes them too, with the parameters in scope; so do those of the parameters' default arguments,
// where `= {}` makes the parameter's class with no arguments. A constructor's member initializers (`initializers`, or a null node) run
// next, before its body, with the parameters in scope. The walk of `node` also keeps `count` (a count of `node`,
// or none). `open_bodies` are nodes that hold `node`, outermost first (CppContext::open_bodies), or none: the
// class whose body defines the function is looked for below them before the whole tree is descended. The data
// members of that class are read into `member_fields` once for every method of one walk.
void collect_cpp_calls(const CppSymbols& k, TSNode node, TSNode declarator, std::string_view source,
                       ClassMemberFields& member_fields, std::vector<CallSite>& calls, TSNode head = TSNode{},
                       TSNode initializers = TSNode{}, ComplexityCount* count = nullptr,
                       std::span<const TSNode> open_bodies = {});

}  // namespace vantrel::ingest::cpp
