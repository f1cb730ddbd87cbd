#pragma once

// The names a TypeScript or JavaScript file binds at its top level to what another module defines: imports,
// re-exports and CommonJS `require` results. Each target is written as the project's qualified names are
// ("<module path>.<name>", or the module path alone for a namespace), so that a call through the name can be
// looked up as a qualified name; a package stays under its specifier as written, which no project module has.

#include <tree_sitter/api.h>

#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// The name a module's default export is bound under, in the module's own bindings and in the targets of the
// default imports that name it: a call through a default import reaches the function by this re-export.
inline constexpr std::string_view kDefaultExportName = "default";

// Appends the bindings of an import statement.
void import_bindings(TSNode statement, const TsContext& context, std::vector<NameBinding>& bindings);

// Appends the bindings of an export statement: names re-exported from another module, local names exported
// under another name, the default export. `bindings` already holds the file's earlier bindings, so that an
// imported name exported again passes on its target.
void export_bindings(TSNode statement, const TsContext& context, std::vector<NameBinding>& bindings);

// Appends the bindings of a top-level variable declarator whose value is a `require` call (or a member of
// one): `const u = require("./u")`, `const {f, g: h} = require("./u")`, `const f = require("./u").f`.
void require_bindings(TSNode declarator, const TsContext& context, std::vector<NameBinding>& bindings);

// Appends the bindings of a top-level declarator that destructures a name the file has bound already
// (`const {isText} = helpers` after `import helpers from "./helpers"`): each property names that member.
void destructured_bindings(TSNode declarator, const TsContext& context, std::vector<NameBinding>& bindings);

// Appends, for each top-level `const` whose value is a call of a function of this file that hands back a
// function (`const isText = typeTest("string")`), a binding of the constant to that function: what a call
// through the constant runs is code of that function's body.
void made_function_bindings(TSNode root, const TsContext& context, std::vector<NameBinding>& bindings);

}  // namespace vantrel::ingest::typescript
