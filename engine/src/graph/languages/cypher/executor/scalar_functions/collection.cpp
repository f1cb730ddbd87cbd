#include "graph/languages/cypher/executor/scalar_functions/families.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

ScalarFunctionFamily collection_functions() noexcept { return {}; }

ScalarFunctionFamily tail_and_to_boolean_functions() noexcept { return {}; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
