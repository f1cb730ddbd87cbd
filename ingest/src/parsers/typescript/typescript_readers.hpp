#pragma once

// Readers of the facts that many kinds of TypeScript and JavaScript declaration share: name, body, visibility,
// documentation comment, decorators, inherited names, what lies behind wrapper expressions and where an import
// points. All are pure reads of one file's tree; none fails.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// The text of the node's first "property_identifier", "type_identifier" or "identifier" child; "unknown" when
// it has none.
std::string_view typescript_node_name(TSNode node, const TsContext& context);

// The node's first "class_body" or "statement_block" child, or a null node.
TSNode typescript_body(TSNode node, const TsSymbols& k);

// The text `[key]` for a key computed from a plain name (`[kReset]`): what a method so keyed is called, and what
// a call through the same key (`this[kReset]()`) names. None for any other key expression (`[Symbol.iterator]`
// would read as a dotted call target).
std::optional<std::string> computed_key_name(TSNode key, const TsContext& context);

// `typescript_node_name`, except that a method whose key is computed from a name is named by
// `computed_key_name`, so that calls through that key reach it.
std::string typescript_member_name(TSNode node, const TsContext& context);

// "export" for a node directly inside an export statement; otherwise its accessibility modifier ("private",
// "protected", any other text "public"); "private" without either.
std::string_view typescript_visibility(TSNode node, const TsContext& context);

// The text of the "/**" comment that is the node's previous named sibling, without the comment markers and the
// leading "*" of each line; none when there is no such comment or nothing remains.
std::optional<std::string> jsdoc_docstring(TSNode node, const TsContext& context);

// The decorators standing before the node among its siblings (comments between them passed over), in source
// order, each trimmed and without its "@".
std::vector<std::string> preceding_decorators(TSNode node, const TsContext& context);

struct HeritageNames {
  std::vector<std::string> extends;
  std::vector<std::string> implements;
};

// The names a class or interface extends and implements, as written, from its heritage clauses.
HeritageNames heritage_names(TSNode node, const TsContext& context);

// The node with any type assertion, non-null assertion, "satisfies" or parentheses around it removed.
TSNode unwrap_expression(TSNode node, const TsSymbols& k);

// A function value: a function expression, generator function or arrow function.
bool is_function_value(TSNode node, const TsSymbols& k);

// The function value that a function (a declaration or a function value) hands back when called: the
// expression body of an arrow function when that is a function value, else the value of the one `return`
// statement directly in its body when that is a function value and no other statement there returns. A null
// node otherwise: a function returned only on some paths is not what every call yields.
TSNode returned_function(TSNode function, const TsSymbols& k);

// The named function expression that a default export's value is or hands on as the last operand of an
// operator (`export default supported && function adapter(config) {...}`), or a null node.
TSNode default_exported_function(TSNode value, const TsSymbols& k);

// The module specifier of an import statement or of a re-export's "from" clause, without its quotes; none
// when there is none or it is empty.
std::optional<std::string> import_source(TSNode node, const TsContext& context);

// The text of a "type_annotation" node without one leading ":", trimmed.
std::string annotation_text(TSNode annotation, const TsContext& context);

}  // namespace vantrel::ingest::typescript
