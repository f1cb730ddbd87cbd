#pragma once

#include "graph/languages/cypher/executor/expression/functions.hpp"

// The valid-time functions of the utility family: whether a node or relationship is valid at an instant or
// during a range, by the bounds its type declares or the two properties a call names, and the statement's
// own valid-time instant.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

// valid_at(entity, date [, from_field, to_field]).
EvalResult valid_at_body(const expression::ScalarCall& call);
// valid_during(entity, start, end [, from_field, to_field]).
EvalResult valid_during_body(const expression::ScalarCall& call);
// valid_instant(): the instant of FOR VALID_TIME AS OF.
EvalResult valid_instant_body(const expression::ScalarCall& call);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
