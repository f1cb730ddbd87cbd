#pragma once

// The collector of the functions declared below the top level: function declarations in function bodies,
// function values bound to names, functions wrapped in calls, functions in namespaces and in the methods of
// classes declared inside functions. Each is named after the chain of its enclosing scopes.

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// Where the collector puts what it finds: the records, and the identities of the definition nodes recorded.
struct DeclarationSink {
  std::vector<ParsedFunction>& functions;
  NodeIds& ids;
};

// Records the functions declared in `node` and below it. Function values met on the way that are not bound to
// a name are neither recorded nor searched; classes and namespaces only add their names to the scopes.
void typescript_declarations(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                             DeclarationSink sink);

// Handles one "variable_declarator": records its value under the declared name when the value is a function
// (or a function wrapped in a recognised wrapper call) and returns whether it did so; otherwise searches the
// value for declarations.
bool typescript_declarator(TSNode declarator, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                           DeclarationSink sink);

// Hands the named children of `node` (except its name, type parameters and type annotations) to the collector
// and returns the identities of the definitions recorded. Nothing happens without scopes.
NodeIds nested_declarations(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                            std::vector<ParsedFunction>& functions);

// Collects every declaration in `node` except those inside `target`, which lies inside `node`.
void nested_declarations_outside(TSNode node, TSNode target, TsContext& context, const ScopeStack& scopes,
                                 std::uint32_t depth, DeclarationSink sink);

// The function values among a call's arguments, those of curried callee calls first; a function value itself
// is its own single entry.
std::vector<TSNode> call_function_arguments(TSNode node, const TsSymbols& k);

// The callee text of the wrapper call that holds the single function argument of a declarator's value, when the
// shape of the call says it is a wrapper (a curried call, or a generator passed to a plain or capitalised
// receiver's function).
std::optional<std::string> wrapper_call_name(TSNode value, const TsContext& context);

// The callee text of the innermost call of a curried chain.
std::optional<std::string> innermost_callee_text(TSNode call, const TsContext& context);

// An "identifier" whose first character is an uppercase letter (Unicode Uppercase).
bool is_capitalized_identifier(TSNode node, const TsContext& context);

}  // namespace vantrel::ingest::typescript
