/*
 * Pins the language tables to literal values: which language a path selects, what each entry holds
 * and which call and import rules a name gives. EXTENSION_LANGUAGES and LANGUAGE_ENTRIES both
 * state which extensions belong to a language, so they are checked against each other as well. A
 * new language or extension therefore needs its counts and rows changed here too.
 */
#include "parsers/registry/language_table.hpp"
#include "support/param_names.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vantrel::ingest {
namespace {

struct PathCase {
  const char* path;
  std::optional<std::string_view> language;
};

// Quotes make an empty path visible in a failure message.
void PrintTo(const PathCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.path); }

class LanguageOfPath : public ::testing::TestWithParam<PathCase> {};

// The expected value is an optional, so a path without a language must give no value rather than
// an empty name.
TEST_P(LanguageOfPath, UsesTheFinalComponentsExtensionExactly) {
  EXPECT_EQ(language_of_path(GetParam().path), GetParam().language) << GetParam().path;
}

// A trailing slash or /. is ignored, so pkg.go/ is still go, but a final .. gives no language even
// after dir.py. A leading dot starts no extension: .py has none, while .eslintrc.js has one. Only
// the last extension counts, and case matters: R and r are both known, PY is not.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageOfPath,
    ::testing::Values(PathCase{"src/main.rs", "rust"}, PathCase{"a/b.tsx", "typescript"},
                      PathCase{"lib/app.test.tsx", "typescript"}, PathCase{".eslintrc.js", "javascript"},
                      PathCase{"x.mjs", "javascript"}, PathCase{"Main.R", "r"}, PathCase{"main.r", "r"},
                      PathCase{"util.h", "c"}, PathCase{"a.hh", "cpp"}, PathCase{"page.htm", "html"},
                      PathCase{"m.jl", "julia"}, PathCase{"x.agc", "agc"}, PathCase{"pkg.go/", "go"},
                      PathCase{"pkg.go/.", "go"}, PathCase{"a//b.py", "python"}, PathCase{"x.PY", std::nullopt},
                      PathCase{"x.Cpp", std::nullopt}, PathCase{"x.RS", std::nullopt},
                      PathCase{"README", std::nullopt}, PathCase{"Makefile", std::nullopt},
                      PathCase{"name.", std::nullopt}, PathCase{".py", std::nullopt},
                      PathCase{".rs", std::nullopt}, PathCase{"archive.tar.gz", std::nullopt},
                      PathCase{"", std::nullopt}, PathCase{"/", std::nullopt}, PathCase{".", std::nullopt},
                      PathCase{"a/..", std::nullopt}, PathCase{"dir.py/..", std::nullopt},
                      PathCase{"x.\xff", std::nullopt}),
    [](const auto& info) { return tessel::test_support::gtest_literal_name(info.param.path); });

TEST(LanguageTable, ExtensionTableHasTwentyNineDistinctEntries) {
  std::set<std::string_view> seen;
  for (const auto& [extension, language] : EXTENSION_LANGUAGES) {
    // The insert fails for an extension seen before, which names the duplicate; the count at the
    // end would show only that one exists.
    EXPECT_TRUE(seen.insert(extension).second) << extension;
    ASSERT_NE(language_entry(language), nullptr) << language;
  }
  EXPECT_EQ(seen.size(), 29u);
}

TEST(LanguageTable, EntriesAreInTableOrderWithTheirSeparatorsGroupsAndBuiltinCounts) {
  struct Expected {
    std::string_view name, module_separator, scope_separator;
    std::size_t builtins;
    std::uint8_t group;
  };
  // The columns are name, module separator, scope separator, number of builtins and group. Only
  // cpp has two different separators, a slash between modules and :: within scopes.
  const Expected expected[] = {
      {"rust", "::", "::", 45, 0},  {"python", ".", ".", 54, 2}, {"typescript", "/", "/", 56, 1},
      {"javascript", "/", "/", 56, 1}, {"go", "/", "/", 26, 1},  {"java", ".", ".", 44, 2},
      {"csharp", ".", ".", 48, 2},  {"c", "/", "/", 39, 0},      {"cpp", "/", "::", 80, 0},
      {"swift", ".", ".", 19, 2},   {"php", "\\", "\\", 39, 2},  {"html", ".", ".", 0, 1},
      {"css", ".", ".", 0, 1},      {"dart", ".", ".", 0, 2},    {"julia", ".", ".", 27, 2},
      {"agc", "/", "/", 13, 2},     {"r", ".", ".", 0, 2},
  };
  // This must stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(std::size(expected), LANGUAGE_ENTRIES.size());
  for (std::size_t i = 0; i < LANGUAGE_ENTRIES.size(); ++i) {
    const LanguageEntry& entry = LANGUAGE_ENTRIES[i];
    EXPECT_EQ(entry.name, expected[i].name);
    EXPECT_EQ(entry.module_separator, expected[i].module_separator) << entry.name;
    EXPECT_EQ(entry.scope_separator, expected[i].scope_separator) << entry.name;
    EXPECT_EQ(entry.builtins.size(), expected[i].builtins) << entry.name;
    EXPECT_EQ(entry.lang_group, expected[i].group) << entry.name;
    // Each entry's extensions are exactly those the extension table maps to it.
    std::set<std::string_view> from_table;
    // Collecting the extensions afresh for each entry exposes one that is listed on only one side.
    for (const auto& [extension, language] : EXTENSION_LANGUAGES) {
      if (language == entry.name) from_table.insert(extension);
    }
    EXPECT_EQ(std::set<std::string_view>(entry.extensions.begin(), entry.extensions.end()), from_table) << entry.name;
  }
  // C++'s builtins begin with C's.
  const LanguageEntry& c = *language_entry("c");
  const LanguageEntry& cpp = *language_entry("cpp");
  // This form of std::equal reads as many builtins from cpp as c has, so cpp must not have fewer;
  // the rows above expect 80 and 39.
  EXPECT_TRUE(std::equal(c.builtins.begin(), c.builtins.end(), cpp.builtins.begin()));
  EXPECT_EQ(cpp.builtins.back(), "const_cast");
  EXPECT_EQ(language_entry("python")->builtins.back(), "endswith");
}

TEST(LanguageTable, LookupIsExactAndImportsByPathListsFileImportLanguages) {
  // Case and spelling must match in full: neither Python nor js finds an entry, and below C does
  // not count as c.
  EXPECT_EQ(language_entry("Python"), nullptr);
  EXPECT_EQ(language_entry("js"), nullptr);
  for (std::string_view name : {"c", "cpp", "r", "css", "html", "dart", "julia"}) EXPECT_TRUE(imports_by_path(name));
  for (std::string_view name : {"python", "rust", "go", "typescript", "C", ""}) EXPECT_FALSE(imports_by_path(name));
}

// A file of a language the table does not know takes no call rule, and its imports the plain strategies: paths
// from its folder and from the root, every module prefix, no file prefix.
TEST(LanguageTable, AnUnknownNameHasNoCallRulesAndTheDefaultImportRules) {
  for (std::string_view name : {"", "Python", "js"}) {
    // Unlike language_entry, which gives null for an unknown name, the two rule lookups give
    // default rules, so there is something to read for each of these names.
    const CallRules& calls = call_rules_of(name);
    EXPECT_FALSE(calls.crates || calls.libraries || calls.references_through_imports || calls.multiple_dispatch) << name;
    EXPECT_EQ(calls.receivers, CallRules::Receivers::named) << name;
    const ImportRules& imports = import_rules_of(name);
    EXPECT_FALSE(imports.by_path || imports.package_specifiers || imports.nested_modules) << name;
    EXPECT_TRUE(imports.path_from_root) << name;
    EXPECT_EQ(imports.module_prefixes, ImportRules::Prefixes::any) << name;
    EXPECT_EQ(imports.file_prefixes, ImportRules::Prefixes::none) << name;
    EXPECT_EQ(imports.scoped, ImportRules::Scoped::none) << name;
  }
  // Comparing addresses shows that a known name gives the very rules stored in its entry, not a
  // copy.
  EXPECT_EQ(&call_rules_of("rust"), &language_entry("rust")->call_rules);
  EXPECT_EQ(&import_rules_of("css"), &language_entry("css")->import_rules);
}

}  // namespace
}  // namespace vantrel::ingest
