#include "builder/call_edges/scope_guesses.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/param_names.hpp"

namespace vantrel::ingest::call_edges {
namespace {

// A file's imports as the call indexes keep them: ascending, without repeats.
std::vector<std::string_view> ascending(const std::vector<std::string>& imports) {
  std::vector<std::string_view> sorted(imports.begin(), imports.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

// Whether an import names a namespace that holds the candidate, read import by import: the candidate begins
// with the import and goes on with "." or "::".
bool below_any_import_by_reading_each(std::string_view candidate, const std::vector<std::string_view>& imports) {
  return std::any_of(imports.begin(), imports.end(), [candidate](std::string_view import) {
    if (import.empty() || import.size() >= candidate.size() || !candidate.starts_with(import)) return false;
    const std::string_view rest = candidate.substr(import.size());
    return rest.front() == '.' || rest.starts_with("::");
  });
}

struct ImportCase {
  std::string name;
  std::string candidate;
  std::vector<std::string> imports;
  bool below;
};
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }
class BelowAnyImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(BelowAnyImport, HoldsTheCandidateOnlyWhereAnImportEndsAtASeparator) {
  EXPECT_EQ(below_any_import(GetParam().candidate, ascending(GetParam().imports)), GetParam().below);
}

INSTANTIATE_TEST_SUITE_P(
    Imports, BelowAnyImport,
    ::testing::Values(
        ImportCase{"module_of_the_candidate", "lib.util.save", {"lib.util"}, true},
        ImportCase{"package_above_the_module", "lib.util.save", {"lib"}, true},
        ImportCase{"import_beyond_a_shorter_prefix_it_begins_with", "lib.util.save", {"os", "lib.util", "zed"}, true},
        ImportCase{"import_longer_than_the_module", "lib.util.save", {"lib.util.save.more"}, false},
        ImportCase{"import_that_ends_inside_a_name", "lib.utility.save", {"lib.util"}, false},
        ImportCase{"import_that_is_the_candidate", "lib.util", {"lib.util"}, false},
        ImportCase{"empty_import_holds_nothing", ".save", {""}, false},
        ImportCase{"scope_written_with_colons", "crate::a::f", {"crate::a"}, true},
        ImportCase{"lone_colon_is_no_separator", "a:b.f", {"a"}, false},
        ImportCase{"colons_at_the_end", "a::", {"a"}, true},
        ImportCase{"three_colons", "a:::b", {"a:"}, true},
        // "lib-x" sorts between "lib" and "lib.util"; "a.b" before "a.bc.d", which begins with "a.bc" but is not it.
        ImportCase{"imports_sorting_between_the_prefixes", "lib.util.save", {"lib-x", "lib.util"}, true},
        ImportCase{"import_beginning_with_a_prefix_then_the_longer_one", "a.bc.d.f", {"a.b", "a.bc.d"}, true},
        ImportCase{"imports_beginning_with_every_prefix_but_none_of_them", "a.bc.d.f", {"a.b", "a.bc.e", "a.bcd"},
                   false}),
    tessel::test_support::CaseName{});

// Every candidate of up to six bytes over {a, ., :} against each single import and each pair of imports of up
// to three bytes over the same bytes (and single ones of four): the lookup agrees with reading each import.
TEST(BelowAnyImport, AgreesWithReadingEachImport) {
  constexpr std::string_view kBytes = ".:a";
  const auto texts_up_to = [&](std::size_t longest) {
    std::vector<std::string> texts{""};
    for (std::size_t begin = 0; begin < texts.size(); ++begin) {
      if (texts[begin].size() == longest) continue;
      for (const char c : kBytes) texts.push_back(texts[begin] + c);
    }
    return texts;
  };
  const std::vector<std::string> candidates = texts_up_to(6);
  const std::vector<std::string> long_imports = texts_up_to(4);
  const std::vector<std::string> short_imports = texts_up_to(3);
  std::vector<std::vector<std::string>> import_sets;
  for (const std::string& import : long_imports) import_sets.push_back({import});
  for (std::size_t i = 0; i < short_imports.size(); ++i) {
    for (std::size_t j = i + 1; j < short_imports.size(); ++j) {
      import_sets.push_back({short_imports[i], short_imports[j]});
    }
  }
  std::size_t held = 0;
  for (const std::vector<std::string>& set : import_sets) {
    const std::vector<std::string_view> imports = ascending(set);
    for (const std::string& candidate : candidates) {
      const bool expected = below_any_import_by_reading_each(candidate, imports);
      held += expected ? 1 : 0;
      ASSERT_EQ(below_any_import(candidate, imports), expected) << candidate << " under " << set.front() << " "
                                                                << set.back();
    }
  }
  EXPECT_EQ(candidates.size(), 1093u);
  EXPECT_EQ(import_sets.size(), 121u + 40u * 39u / 2u);
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(held, 10000u);
}

}  // namespace
}  // namespace vantrel::ingest::call_edges
