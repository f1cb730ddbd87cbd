#pragma once

// The stages fed by the route, assembly, function-edge and binding resolvers. Each loads its tables (a table
// without rows is never loaded) and returns the first error of a graph call unchanged.

#include <vector>

#include "builder/load/stages.hpp"


namespace vantrel::ingest::load {

// "routes": Route nodes and HANDLES edges (the context's route tables, joined, or built here).
StageResult load_routes(LoadContext& context);
// The Route node table and the HANDLES table; reads the parse records alone.
RouteTables route_tables(const ParseResult& parse);
// The tables of "calls" of the resolved `calls` (their texts move into the CALLS table's cells): the assembly
// transfers' CALLS rows and counters are added to them; reads the parse records alone.
CallTables call_tables(const ParseResult& parse, call_edges::CallEdges calls);
// The tables of "references", "alias_of+points_to", "references_fn", "decorates", "ffi_exposes" and
// "pyo3_binds", in load order. Each reads the parse records alone, so they may be built on any thread.
std::vector<EdgeTable> reference_tables(const ParseResult& parse);
std::vector<EdgeTable> alias_tables(const ParseResult& parse);
std::vector<EdgeTable> function_reference_tables(const ParseResult& parse);
std::vector<EdgeTable> decorates_tables(const ParseResult& parse);
std::vector<EdgeTable> exposes_tables(const ParseResult& parse);
std::vector<EdgeTable> binds_tables(const ParseResult& parse);
// The same stages, their tables built and loaded on the caller's thread.
inline constexpr StageResult (*load_reference_edges)(LoadContext&) = load_built_tables<reference_tables>;
inline constexpr StageResult (*load_alias_edges)(LoadContext&) = load_built_tables<alias_tables>;
inline constexpr StageResult (*load_function_reference_edges)(LoadContext&) =
    load_built_tables<function_reference_tables>;
inline constexpr StageResult (*load_decorates_edges)(LoadContext&) = load_built_tables<decorates_tables>;
inline constexpr StageResult (*load_exposes_edges)(LoadContext&) = load_built_tables<exposes_tables>;
inline constexpr StageResult (*load_binds_edges)(LoadContext&) = load_built_tables<binds_tables>;

}  // namespace vantrel::ingest::load
