#pragma once

// The stages fed by the route, assembly, function-edge and binding resolvers. Each loads its tables (a table
// without rows is never loaded) and returns the first error of a graph call unchanged.

#include <vector>

#include "builder/load/stages.hpp"


namespace vantrel::ingest::load {

// "routes": Route nodes and HANDLES edges.
StageResult load_routes(LoadContext& context);
// The assembly part of "calls": appends the transfer CALLS rows to `calls` and their counters to `stats`, loads
// the CALLS table (its texts moved out of `calls`), then the JUMPS_TO and BRANCHES_TO tables.
StageResult load_transfer_edges(LoadContext& context, std::vector<call_edges::CallEdge>& calls,
                                call_edges::CallStats& stats);
// "references", "alias_of+points_to", "references_fn", "decorates", "ffi_exposes" and "pyo3_binds".
StageResult load_reference_edges(LoadContext& context);
StageResult load_alias_edges(LoadContext& context);
StageResult load_function_reference_edges(LoadContext& context);
StageResult load_decorates_edges(LoadContext& context);
StageResult load_exposes_edges(LoadContext& context);
StageResult load_binds_edges(LoadContext& context);

}  // namespace vantrel::ingest::load
