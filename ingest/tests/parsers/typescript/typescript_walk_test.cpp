/*
 * Checks which declarations become records, under which qualified names and in which order. Each
 * test parses one script that mixes forms that are recorded with forms that are not, then compares
 * the full list of names, so an extra record fails as surely as a missing one. Single records are
 * then looked up by name to check their details.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::only_named;
using testing::parse_script;
using testing::qualified_names;

using Texts = std::vector<std::string>;

TEST(TypeScriptWalk, ImportsAndExportsInOrder) {
  const ParseResult result = parse_script(
      "import './polyfill';\nimport React from 'react';\nexport * from \"./m\";\n"
      "export { a as b, c } from './n';\nexport function f() {}\nexport const x = 1, y = () => 2;\n"
      "export default function () {}\nexport default class D {}\nexport default () => 1;\nconst q = require('q');\n");
  ASSERT_EQ(result.files.size(), 1u);
  // The source of a re-export counts as an import, so "./m" and "./n" are listed along with the
  // import statements. The `require` call adds nothing here.
  EXPECT_EQ(result.files[0].imports, (Texts{"./polyfill", "react", "./m", "./n"}));
  // `a as b` is listed under its local name, a. The star export and the two default exports
  // without a name add no entry, while the default class D does.
  EXPECT_EQ(result.files[0].exports, (Texts{"a", "c", "f", "x", "y", "D"}));
}

TEST(TypeScriptWalk, ConstantsEnumsAndTypeAliases) {
  // Longer than the 100 characters that a preview keeps.
  const std::string long_value(150, 'z');
  const ParseResult result = parse_script(
      "export const answer = 42;\nlet counter;\nconst {a, b} = obj;\nconst limit: number = 3;\n"
      "var legacy = 1;\nconst text = \"" + long_value + "\";\nconst wide = \"" + std::string(60, 'a') +
      "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
      "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
      "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\";\n"
      "/** Colours. */\nenum Color { Red = 1, Green, Blue = 3 }\n/** Gone. */\nexport enum Hidden { A }\n"
      "type Handler = (n: number) => void;\n");
  // The top-level `var` legacy gives no constant, and enums go to a list of their own. A
  // destructuring declaration stays one record, named by the text of its pattern.
  EXPECT_EQ(qualified_names(result.constants),
            (Texts{"app.answer", "app.counter", "app.{a, b}", "app.limit", "app.text", "app.wide", "app.Handler"}));
  const ParsedConstant& answer = only_named(result.constants, "app.answer");
  EXPECT_EQ(answer.visibility, "export");
  EXPECT_EQ(answer.kind, "constant");
  EXPECT_EQ(answer.value_preview, "42");
  // `let counter;` has no initialiser, so its preview is unset, not empty.
  EXPECT_FALSE(only_named(result.constants, "app.counter").value_preview.has_value());
  EXPECT_EQ(only_named(result.constants, "app.counter").visibility, "private");
  EXPECT_EQ(only_named(result.constants, "app.limit").type_annotation, "number");
  // The opening quote counts towards the 100 characters, so 99 of the 150 letters are kept, and
  // neither a closing quote nor an ellipsis follows.
  EXPECT_EQ(only_named(result.constants, "app.text").value_preview, "\"" + std::string(99, 'z'));
  // cut by characters: 1 quote, 60 letters and 39 two-byte letters
  const std::optional<std::string>& wide = only_named(result.constants, "app.wide").value_preview;
  ASSERT_TRUE(wide.has_value());
  // This is 139 bytes. A cut at 100 bytes would end in the middle of the 20th two-byte letter and
  // leave broken UTF-8.
  EXPECT_EQ(wide->size(), 1u + 60u + 2u * 39u);
  const ParsedConstant& alias = only_named(result.constants, "app.Handler");
  EXPECT_EQ(alias.kind, "type_alias");
  EXPECT_EQ(alias.value_preview, "(n: number) => void");
  // The aliased type is the record's value, so it stands in the preview and the annotation stays
  // unset.
  EXPECT_FALSE(alias.type_annotation.has_value());

  const ParsedEnum& color = only_named(result.enums, "app.Color");
  // Only the names of the variants are kept, not the values 1 and 3.
  EXPECT_EQ(color.variants, (Texts{"Red", "Green", "Blue"}));
  EXPECT_EQ(color.docstring, "Colours.");
  // the comment stands before the export statement, not before the enum
  const ParsedEnum& hidden = only_named(result.enums, "app.Hidden");
  EXPECT_FALSE(hidden.docstring.has_value());
  EXPECT_EQ(hidden.visibility, "export");
}

TEST(TypeScriptWalk, StatementsOtherThanDeclarationsAreNotEntered) {
  // The function in the `if` block, the one assigned to module.exports and the bodiless `declare
  // function` give no record. The last declaration shows that the walk goes on after all of them.
  const ParseResult result = parse_script(
      "if (x) { function hidden() {} }\nvar v = function () {};\nmodule.exports = function () {};\n"
      "abstract class A { m() {} }\ndeclare function d(): void;\nfunction outer() { function inner() {} }\n"
      "function after() {}\n");
  // an abstract class is a class like any other; a top-level `var` bound to a function is that function
  EXPECT_EQ(qualified_names(result.functions),
            (Texts{"app.v", "app.A.m", "app.outer", "app.outer.inner", "app.after"}));
  ASSERT_EQ(result.classes.size(), 1u);
  EXPECT_EQ(result.classes[0].qualified_name, "app.A");
}

TEST(TypeScriptWalk, PrototypeMembersOfDeclaredTypesAreTheirMethods) {
  // Four of the assignments must add nothing: path is a constant, Later is not declared in the
  // file, and `{}` and 'v' are not functions. An arrow function counts just like a function
  // expression, as Store's get shows.
  const ParseResult result = parse_script(
      "const path = require('path');\nfunction View() {}\nclass Store {}\n"
      "View.prototype.render = function render() { this.lookup(); };\nStore.prototype.get = () => 1;\n"
      "path.prototype.join = function () {};\nView.prototype = {};\nView.prototype.name = 'v';\n"
      "Later.prototype.run = function () {};\n");
  // only the prototypes of the file's own function and class declarations give their members a place
  EXPECT_EQ(qualified_names(result.functions), (Texts{"app.View", "app.View.render", "app.Store.get"}));
  const ParsedFunction& render = only_named(result.functions, "app.View.render");
  EXPECT_TRUE(render.is_method);
  EXPECT_EQ(render.name, "render");
  ASSERT_EQ(render.calls.size(), 1u);
  // Inside a prototype member, `this` is the declared type, so the call `this.lookup()` has the
  // receiver type View.
  EXPECT_EQ(render.calls[0].receiver_type, "View");
}

TEST(TypeScriptWalk, ExportedNamespaceFunctionsAreScoped) {
  // Both namespace levels enter the names, whether or not they are exported: g in M in N becomes
  // "N.M.g". The function in the quoted `declare module` gives no record.
  const ParseResult result = parse_script(
      "export namespace N { export function f() {} namespace M { function g() {} } }\n"
      "declare module 'pkg' { function h(): void; }\n",
      "/w/web/app/util.ts");
  // The prefix is the path below the root without its extension, and its slash is kept:
  // app/util.ts gives "app/util".
  EXPECT_EQ(qualified_names(result.functions), (Texts{"app/util.N.f", "app/util.N.M.g"}));
  const ParsedFunction& f = only_named(result.functions, "app/util.N.f");
  // The enclosing namespace is recorded as the parent scope by its full qualified name. It does
  // not count as nesting, so no depth is stored.
  EXPECT_EQ(f.extra.at("parent_scope"), nlohmann::json("app/util.N"));
  EXPECT_FALSE(f.extra.contains("nesting_depth"));
}

}  // namespace
}  // namespace vantrel::ingest::typescript
