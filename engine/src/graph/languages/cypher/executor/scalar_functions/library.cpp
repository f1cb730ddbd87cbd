#include "graph/languages/cypher/executor/scalar_functions/library.hpp"

#include <array>

#include "graph/languages/cypher/executor/scalar_functions/families.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

const expression::ScalarFunctionTable& engine_scalar_functions() noexcept {
  // Text first, then numeric, temporal, graph, collection, spatial, time-series and vector functions, the
  // utility guards, and tail and toBoolean last.
  static const std::array families{
      text_functions(),       numeric_functions(), temporal_functions(), graph_functions(),
      collection_functions(), spatial_functions(), timeseries_functions(), vector_functions(),
      utility_functions(),    tail_and_to_boolean_functions(),
  };
  static const expression::ScalarFunctionTable table{families};
  return table;
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
