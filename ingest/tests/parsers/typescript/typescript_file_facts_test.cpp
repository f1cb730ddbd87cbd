/*
 * Checks two decisions made from path strings alone, with no source parsed. One turns a file and
 * its root into the stored path, the module name and the test flag; the other picks the grammar
 * from the parser's language and the file's extension. Each has its own table, and a row is one
 * independent case.
 */
#include "parsers/typescript/typescript_file_facts.hpp"

#include <gtest/gtest.h>

#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

// The file is given in full and lies under the root; path, module and is_test are the expected
// results.
struct FactsCase {
  const char* name;
  const char* file;
  const char* root;
  const char* path;
  const char* module;
  bool is_test;
};

void PrintTo(const FactsCase& c, std::ostream* out) { *out << c.file << " under " << c.root; }

class TypeScriptFileFactsTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(TypeScriptFileFactsTest, StoredPathModuleAndTestFlag) {
  const FactsCase& c = GetParam();
  const FileFacts facts = typescript_file_facts(c.file, c.root);
  EXPECT_EQ(facts.path, c.path);
  EXPECT_EQ(facts.module, c.module);
  EXPECT_EQ(facts.is_test, c.is_test);
}

// The path loses the root, the module then loses a known suffix and a final index:
// src/components/index.ts becomes src/components. For an index right under the root nothing would
// be left, so the root's last part, web, is used. The test flag needs a whole marker, such as
// .spec, .test or a __tests__ directory; the letters test inside contest or testing are not
// enough.
INSTANTIATE_TEST_SUITE_P(
    Paths, TypeScriptFileFactsTest,
    ::testing::Values(
        FactsCase{"TsxComponent", "/w/web/src/components/Button.tsx", "/w/web", "src/components/Button.tsx",
                  "src/components/Button", false},
        FactsCase{"IndexIsItsDirectory", "/w/web/src/components/index.ts", "/w/web", "src/components/index.ts",
                  "src/components", false},
        FactsCase{"RootIndexIsTheRootName", "/w/web/index.js", "/w/web", "index.js", "web", false},
        FactsCase{"DeclarationFileKeepsDotD", "/w/web/types/api.d.ts", "/w/web", "types/api.d.ts", "types/api.d",
                  false},
        FactsCase{"ModuleScript", "/w/web/lib/util.mjs", "/w/web", "lib/util.mjs", "lib/util", false},
        FactsCase{"CommonJsExtensionKept", "/w/web/lib/util.cjs", "/w/web", "lib/util.cjs", "lib/util.cjs", false},
        // the suffix removal is case-sensitive
        FactsCase{"UpperCaseSuffixKept", "/w/web/App.TSX", "/w/web", "App.TSX", "App.TSX", false},
        FactsCase{"ShortNameKept", "/w/web/ts", "/w/web", "ts", "ts", false},
        FactsCase{"SpecSuffix", "/w/web/src/app.spec.ts", "/w/web", "src/app.spec.ts", "src/app.spec", true},
        FactsCase{"TestJsxSuffix", "/w/web/src/app.test.jsx", "/w/web", "src/app.test.jsx", "src/app.test", true},
        FactsCase{"TestsDirectory", "/w/web/src/__tests__/util.ts", "/w/web", "src/__tests__/util.ts",
                  "src/__tests__/util", true},
        FactsCase{"ContestIsNoTest", "/w/web/src/contest.ts", "/w/web", "src/contest.ts", "src/contest", false},
        FactsCase{"TestingDirectoryIsNoTest", "/w/web/src/testing/x.ts", "/w/web", "src/testing/x.ts",
                  "src/testing/x", false}),
    testing::CaseName{});

struct GrammarCase {
  const char* name;
  const char* language;
  const char* file;
  Grammar grammar;
};

void PrintTo(const GrammarCase& c, std::ostream* out) { *out << c.language << " " << c.file; }

class TypeScriptGrammarTest : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(TypeScriptGrammarTest, ChosenByParserAndExtension) {
  EXPECT_EQ(typescript_grammar_for(GetParam().language, GetParam().file), GetParam().grammar);
}

// The language decides first: for javascript even a .tsx file gets the JavaScript grammar. For
// typescript the extension is compared without regard to case, unlike the suffix removal above, so
// App.TSX gets the Tsx grammar and yet keeps its suffix in the module name. A leading dot starts a
// file name, not an extension, so .tsx falls back to TypeScript.
INSTANTIATE_TEST_SUITE_P(
    Files, TypeScriptGrammarTest,
    ::testing::Values(GrammarCase{"Tsx", "typescript", "a/App.tsx", Grammar::Tsx},
                      GrammarCase{"TsxAnyCase", "typescript", "a/App.TSX", Grammar::Tsx},
                      GrammarCase{"Ts", "typescript", "a/app.ts", Grammar::TypeScript},
                      GrammarCase{"DotFileHasNoExtension", "typescript", "a/.tsx", Grammar::TypeScript},
                      GrammarCase{"Jsx", "javascript", "a/App.jsx", Grammar::JavaScript},
                      GrammarCase{"JavaScriptEvenForTsx", "javascript", "a/App.tsx", Grammar::JavaScript}),
    testing::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::typescript
