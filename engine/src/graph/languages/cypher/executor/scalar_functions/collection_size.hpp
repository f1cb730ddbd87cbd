#pragma once

#include <string_view>

#include "graph/languages/cypher/executor/eval_result.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// Characters of a String, items of a List, entries of a Map, Null for Null; any other kind fails with
// "{function}{ expects a list}{suffix}, got {kind}".
EvalResult value_size(const Value& value, std::string_view function, std::string_view suffix);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
