#pragma once

#include "graph/languages/cypher/executor/expression/functions.hpp"

// The bodies of the collection family and of tail and toBoolean, one file per concept; collection.cpp lists
// them by name.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

using expression::ScalarCall;

// collection_lists.cpp
EvalResult size_body(const ScalarCall& call);
EvalResult length_body(const ScalarCall& call);
EvalResult head_body(const ScalarCall& call);
EvalResult last_body(const ScalarCall& call);
EvalResult tail_body(const ScalarCall& call);
EvalResult reverse_body(const ScalarCall& call);

// collection_range.cpp
EvalResult range_body(const ScalarCall& call);

// collection.cpp
EvalResult coalesce_body(const ScalarCall& call);
EvalResult to_boolean_body(const ScalarCall& call);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
