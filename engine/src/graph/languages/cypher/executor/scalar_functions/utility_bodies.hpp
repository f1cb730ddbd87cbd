#pragma once

#include "graph/languages/cypher/executor/expression/functions.hpp"

// The bodies of the utility family; utility.cpp lists them by name.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

// utility_json.cpp: parse_json(text), from_json(text).
EvalResult parse_json_body(const expression::ScalarCall& call);

// utility_score_fuse.cpp: score_fuse(s1, s2, ... [, weights]).
EvalResult score_fuse_body(const expression::ScalarCall& call);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
