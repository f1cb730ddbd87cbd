/*
 * Holds the function catalogue against the code that answers calls. One helper flattens the
 * catalogue's names and aliases into lower-cased spellings, and the tests check those for
 * duplicates and match them with the scalar library and the aggregate names. The last test reads
 * the entries directly and checks their descriptive fields.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/executor/scalar_functions/function_catalogue.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// Every spelling the catalogue lists, lower-cased as calls arrive, with the category of its entry.
std::vector<std::pair<std::string, std::string_view>> catalogued_spellings() {
  // Each spelling is an owned string, but the category stays a view, so its text must outlive the
  // returned list.
  std::vector<std::pair<std::string, std::string_view>> spellings;
  for (const FunctionCatalogueEntry& entry : function_catalogue()) {
    spellings.emplace_back(ascii_lowered(entry.name), entry.category);
    for (std::string_view alias : entry.aliases) spellings.emplace_back(ascii_lowered(alias), entry.category);
  }
  return spellings;
}

TEST(FunctionCatalogue, NamesEachSpellingOnce) {
  // An alias that differs from its own entry's name only in case also counts as a duplicate, since
  // both are lowered first.
  std::set<std::string> seen;
  for (const auto& [spelling, category] : catalogued_spellings())
    EXPECT_TRUE(seen.insert(spelling).second) << spelling << " is catalogued twice";
}

// A catalogued function that no body answers, or a body the catalogue does not list, is a fault of one of
// the two tables.
TEST(FunctionCatalogue, ListsExactlyTheFunctionsTheLibraryAndTheAggregatesAnswer) {
  const expression::ScalarFunctionTable& library = engine_scalar_functions();
  std::set<std::string> catalogued;
  for (const auto& [spelling, category] : catalogued_spellings()) {
    catalogued.insert(spelling);
    // Aggregates are recognised by name and not looked up in the library; other spellings must be
    // in the library and must not be aggregate names.
    if (category == "aggregate") {
      EXPECT_TRUE(is_aggregate_function_name(spelling)) << spelling << " is catalogued as an aggregate";
    } else {
      EXPECT_NE(library.find(spelling), nullptr) << spelling << " is catalogued but no function answers it";
      EXPECT_FALSE(is_aggregate_function_name(spelling)) << spelling << " is an aggregate";
    }
  }
  // The reverse direction compares library names as written with lowered spellings, so a library
  // name containing a capital fails here even if it is catalogued.
  for (const expression::ScalarFunctionFamily& family : library.families)
    for (const expression::ScalarFunction& function : family)
      EXPECT_TRUE(catalogued.contains(std::string(function.name))) << function.name << " is not catalogued";
}

TEST(FunctionCatalogue, EntriesCarryACategoryADescriptionAndASignatureOfTheirOwnName) {
  const std::set<std::string_view> categories{"string",     "numeric", "temporal", "graph",
                                              "collection", "spatial", "utility",  "aggregate"};
  for (const FunctionCatalogueEntry& entry : function_catalogue()) {
    EXPECT_TRUE(categories.contains(entry.category)) << entry.name;
    EXPECT_FALSE(entry.description.empty()) << entry.name;
    EXPECT_TRUE(entry.signature.starts_with(std::string(entry.name) + "(")) << entry.signature;
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
