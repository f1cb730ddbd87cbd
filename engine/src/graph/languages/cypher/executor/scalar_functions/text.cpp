#include "graph/languages/cypher/executor/scalar_functions/families.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

ScalarFunctionFamily text_functions() noexcept { return {}; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
