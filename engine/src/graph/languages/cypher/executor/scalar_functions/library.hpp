#pragma once

#include "graph/languages/cypher/executor/expression/functions.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// Every scalar function of the engine, its families in the order that decides a name two of them claim.
const expression::ScalarFunctionTable& engine_scalar_functions() noexcept;

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
