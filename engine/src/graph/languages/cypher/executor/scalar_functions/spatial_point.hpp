#pragma once

#include "datatypes/prop_map.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// point({latitude, longitude}) or point({x, y, crs: 'wgs-84'}): every point is a WGS84 (latitude, longitude);
// Cartesian and three-dimensional points are refused with texts that say so.
EvalResult point_from_map(const datatypes::PropMap& map);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
