/*
 * Checks the name-to-target pairs recorded for the imports, exports and `require` calls of a
 * script, and the module path that `imported_module` derives from an importer and a specifier. The
 * first check is table-driven: a source and its path go through `parse_script`, and the bindings
 * of the single resulting file are flattened into pairs and compared with the expected list. The
 * second calls the function directly, without parsing. The tests share no state, so their order
 * doesn't matter.
 */
#include <gtest/gtest.h>

#include "parsers/typescript/typescript_file_facts.hpp"
#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::parse_script;
using Bindings = std::vector<std::pair<std::string, std::string>>;

struct BindingCase {
  const char* name;
  const char* path;
  const char* source;
  // Local name first, then what it stands for: `import { g as h } from './util'` in src/app.ts
  // gives {"h", "src/util.g"}. A bare `export *` binds no name, so its entry is `*` plus the
  // module path, which keeps two of them in one file apart. Order counts, since whole vectors are
  // compared.
  Bindings bindings;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `BindingCase`.
void PrintTo(const BindingCase& c, std::ostream* out) { *out << c.source; }

// The leading `::` picks gtest's namespace; a plain `testing::` here means the project's own,
// which holds `parse_script` and `CaseName`.
class TypeScriptBindings : public ::testing::TestWithParam<BindingCase> {};

TEST_P(TypeScriptBindings, TargetsAreQualifiedNamesOfTheProject) {
  const ParseResult result = parse_script(GetParam().source, GetParam().path);
  // Has to be the fatal ASSERT form: `files[0]` below would be out of bounds on an empty result.
  ASSERT_EQ(result.files.size(), 1u);
  Bindings bindings;
  for (const NameBinding& b : result.files[0].bindings) bindings.emplace_back(b.name, b.target);
  EXPECT_EQ(bindings, GetParam().bindings);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, TypeScriptBindings,
    ::testing::Values(
        BindingCase{"NamedAndRenamedImports", "/w/web/src/app.ts", "import { f, g as h } from './util';",
                    {{"f", "src/util.f"}, {"h", "src/util.g"}}},
        BindingCase{"NamespaceAndDefaultImports", "/w/web/src/app.ts",
                    "import * as u from '../lib/tools.js';\nimport d, { e } from './d/index';",
                    {{"u", "lib/tools"}, {"d", "src/d.default"}, {"e", "src/d.e"}}},
        BindingCase{"IndexFileImportsFromItsOwnFolder", "/w/web/src/index.ts", "import { f } from './util';",
                    {{"f", "src/util.f"}}},
        BindingCase{"PackagesKeepTheirSpecifier", "/w/web/src/app.ts",
                    "import { map } from 'lodash';\nimport * as z from '@scope/pkg';",
                    {{"map", "lodash.map"}, {"z", "@scope/pkg"}}},
        BindingCase{"ClimbingAboveTheRootNamesNoProjectModule", "/w/web/app.ts", "import { f } from '../outside';",
                    {{"f", "../outside.f"}}},
        BindingCase{"TypeOnlyAndSideEffectImports", "/w/web/src/app.ts", "import './styles.css';\nimport type { T } from './t';",
                    {{"T", "src/t.T"}}},
        BindingCase{"ReExports", "/w/web/src/index.ts",
                    "export { f, g as h } from './impl';\nexport * from './all';\nexport * from './more';\n"
                    "export * as ns from './ns';",
                    {{"f", "src/impl.f"}, {"h", "src/impl.g"}, {"*src/all", "src/all"}, {"*src/more", "src/more"},
                     {"ns", "src/ns"}}},
        BindingCase{"ImportedNamesExportedAgain", "/w/web/src/index.ts",
                    "import { f as local } from './impl';\nexport { local as f };\nexport default local;",
                    {{"local", "src/impl.f"}, {"f", "src/impl.f"}, {"default", "src/impl.f"}}},
        BindingCase{"LocalNamesExportedUnderAnotherName", "/w/web/src/a.ts",
                    "function inner() {}\nexport { inner as outer, inner };",
                    {{"outer", "src/a.inner"}}},
        BindingCase{"DefaultExportOfADeclaration", "/w/web/src/a.ts", "export default function main() {}",
                    {{"default", "src/a.main"}}},
        BindingCase{"DefaultExportOfAnObjectOfOwnNames", "/w/web/src/utils.js",
                    "function isString() {}\nexport default { isString };", {{"default", "src/utils"}}},
        BindingCase{"Require", "/w/web/lib/a.js",
                    "const u = require('./util');\nvar { f, g: h } = require('../x');\nconst k = require('./k').run;\n"
                    "const pkg = require('express');",
                    {{"u", "lib/util"}, {"f", "x.f"}, {"h", "x.g"}, {"k", "lib/k.run"}, {"pkg", "express"}}}),
    testing::CaseName{});

struct ModuleCase {
  const char* importer;
  const char* specifier;
  // Empty when the specifier yields no module path: `../up` from app.ts climbs past the root,
  // `./index` there reduces to the root folder itself, and an absolute importer gives none either.
  // A binding still gets a target in the climbing case, built on the raw specifier, as in
  // `../outside.f`.
  std::optional<std::string> module;
};

TEST(ImportedModule, RelativeSpecifiersBecomeModulePaths) {
  const std::vector<ModuleCase> cases = {
      {"src/app.ts", "./util", "src/util"},
      {"src/app.ts", "./util.js", "src/util"},
      {"src/app.ts", "./util/index.ts", "src/util"},
      {"src/app.ts", "./util/", "src/util"},
      {"src/deep/app.ts", "../../top", "top"},
      {"app.ts", "./a/./b", "a/b"},
      {"app.ts", "../up", std::nullopt},
      {"app.ts", "./index", std::nullopt},
      {"/abs/app.ts", "./x", std::nullopt},
      {"src/app.ts", "react", "react"},
      {"src/app.ts", "@scope/pkg/sub", "@scope/pkg/sub"},
  };
  for (const ModuleCase& c : cases) {
    EXPECT_EQ(imported_module(c.importer, c.specifier), c.module) << c.importer << " " << c.specifier;
  }
}

}  // namespace
}  // namespace vantrel::ingest::typescript
