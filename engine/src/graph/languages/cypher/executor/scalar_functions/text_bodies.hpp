/*
 * Declares the functions that the table in text.cpp binds to Cypher names. They share one
 * signature, taking the call and returning an EvalResult, so that each fits a table row. A new
 * text function needs a declaration here, a definition, and a row in the sorted table.
 */
#pragma once

#include "graph/languages/cypher/executor/expression/functions.hpp"

// The bodies of the text family, one file per concept; text.cpp lists them by name.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

using expression::ScalarCall;

// text_case.cpp
EvalResult to_lower_body(const ScalarCall& call);
// Runs for both toupper and touppercase; to_lower_body has two names in the same way.
EvalResult to_upper_body(const ScalarCall& call);
EvalResult to_string_body(const ScalarCall& call);

// text_trim_slice.cpp
EvalResult trim_body(const ScalarCall& call);
// The one-sided trims have one name each, while trim_body answers to both btrim and trim.
EvalResult ltrim_body(const ScalarCall& call);
EvalResult rtrim_body(const ScalarCall& call);
EvalResult left_body(const ScalarCall& call);
EvalResult right_body(const ScalarCall& call);
EvalResult substring_body(const ScalarCall& call);

// text_replace_split.cpp
EvalResult replace_body(const ScalarCall& call);
EvalResult split_body(const ScalarCall& call);

// text_similarity.cpp
EvalResult text_edit_distance_body(const ScalarCall& call);
EvalResult text_normalize_body(const ScalarCall& call);
EvalResult text_jaccard_body(const ScalarCall& call);
EvalResult text_ngrams_body(const ScalarCall& call);

// text_needles.cpp
EvalResult text_contains_any_body(const ScalarCall& call);
EvalResult text_starts_with_any_body(const ScalarCall& call);

// text_regex.cpp
EvalResult text_match_regex_body(const ScalarCall& call);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
