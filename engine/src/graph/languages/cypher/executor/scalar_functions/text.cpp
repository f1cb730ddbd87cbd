/*
 * Pairs the lower-case names of the text functions with the bodies that run them and hands the
 * table out as one family. Some names are aliases that share a body, such as btrim with trim and
 * tolower with tolowercase.
 */
#include <algorithm>
#include <array>

#include "graph/languages/cypher/executor/scalar_functions/families.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bodies.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using expression::ScalarFunction;

// Sorted by name, as the table's lookup requires.
constexpr auto kTextFunctions = std::to_array<ScalarFunction>({
    {"btrim", trim_body},
    {"left", left_body},
    {"ltrim", ltrim_body},
    {"replace", replace_body},
    {"right", right_body},
    {"rtrim", rtrim_body},
    {"split", split_body},
    {"substring", substring_body},
    {"text_contains_any", text_contains_any_body},
    {"text_edit_distance", text_edit_distance_body},
    {"text_jaccard", text_jaccard_body},
    {"text_match_regex", text_match_regex_body},
    {"text_ngrams", text_ngrams_body},
    {"text_normalize", text_normalize_body},
    {"text_starts_with_any", text_starts_with_any_body},
    {"tolower", to_lower_body},
    {"tolowercase", to_lower_body},
    {"tostring", to_string_body},
    {"toupper", to_upper_body},
    {"touppercase", to_upper_body},
    {"trim", trim_body},
});
// A row added out of order stops the build here. Equal neighbours still count as sorted, so a
// duplicate name would pass.
static_assert(std::ranges::is_sorted(kTextFunctions, {}, &ScalarFunction::name));

}  // namespace

// The table has static storage, so the returned family stays valid for the whole run.
ScalarFunctionFamily text_functions() noexcept { return kTextFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
