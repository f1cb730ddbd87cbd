#pragma once

// The stages of one load, in the order the loader runs them. Each takes the load context, loads its tables
// and returns success or the first error of a graph call, unchanged; a table without rows is never loaded.

#include <chrono>
#include <future>
#include <string_view>
#include <vector>

#include "builder/load/load_context.hpp"
#include "builder/load/table_loads.hpp"

namespace vantrel::ingest::load {

// "setup+project/deps": the Project and Dependency nodes, then the module tree, the module names and the
// field index.
StageResult load_setup(LoadContext& context);
// "nodes": File, Module, Function, Struct, Mixin, Class, Enum, Trait, Protocol, Interface, Constant, Element
// and Selector nodes, each label's table loaded only when it has rows.
StageResult load_entity_nodes(LoadContext& context);
// "type_edges build+external stubs": stores the resolved type relations (the context's, joined, or resolved
// here) into the context and loads the stubs of types no parsed file defines.
StageResult load_external_stubs(LoadContext& context);
// The type relations resolved; reads the parse records alone.
type_edges::TypeEdges resolve_type_edges(const ParseResult& parse, const rust_workspace::RustWorkspace* crates);
// "edges: submodule+contains+defines+imports+depends+hasrc": loads the structure tables (the context's, joined,
// or built here).
StageResult load_structure_edges(LoadContext& context);
// Starts building the structure tables on a thread of their own into the context; called once setup has
// filled the module names.
void start_structure_tables(LoadContext& context);
// "calls": the tables of call resolution and the assembly transfers (the context's, joined, or made here);
// sets the context's call counters.
StageResult load_call_edges(LoadContext& context);
// The CALLS rows and counters of call resolution. Reads the parse records and the workspace only (the file
// imports it needs are resolved here, not taken from the structure stage), so it may run beside the stages
// that write the graph.
call_edges::CallEdges resolve_calls(const ParseResult& parse, const js_workspace::JsWorkspace& workspace,
                                    const rust_workspace::RustWorkspace* crates);
// The tables of "calls" of the calls `resolve_calls` finds; reads what it reads, so it may run beside the
// stages that write the graph.
CallTables resolved_call_tables(const ParseResult& parse, const js_workspace::JsWorkspace& workspace,
                                const rust_workspace::RustWorkspace* crates);
// "implements+extends+has_method", from the context's type edges.
StageResult load_type_edges(LoadContext& context);
// Loads the tables in order, stopping at the first refusal. A table that lists its endpoints' record
// positions goes in by node where the context holds its labels' nodes (`nodes_by_label`), by id elsewhere.
StageResult load_edge_tables(LoadContext& context, std::vector<EdgeTable> tables);
// A stage whose tables `build` makes from the parse records alone, built and loaded on the caller's thread.
template <std::vector<EdgeTable> (*build)(const ParseResult&)>
StageResult load_built_tables(LoadContext& context) {
  return load_edge_tables(context, build(context.parse));
}

// The tables of "uses_type", one per target label in byte order; reads the parse records alone.
std::vector<EdgeTable> uses_type_tables(const ParseResult& parse);
// "uses_type".
inline constexpr StageResult (*load_uses_type_edges)(LoadContext&) = load_built_tables<uses_type_tables>;
// "procedures": Procedure nodes and IMPLEMENTED_BY edges.
StageResult load_procedures(LoadContext& context);

// What the structure stage loads; reads only its arguments, so it may run beside the stages that write the
// graph.
StructureTables structure_edge_tables(const ParseResult& parse, const other_edges::ModuleNames& module_names,
                                      const js_workspace::JsWorkspace& workspace, const ProjectManifest* manifest);
// The result `ahead` computes on its thread (a fault of that thread raised again here), or, when nothing was
// started, `compute()` run on this thread.
template <class T, class Compute>
T joined_or(std::future<T>& ahead, Compute compute) {
  return ahead.valid() ? ahead.get() : compute();
}
// The tables of the type-edge stage in load order; raises the internal fault "type-edge stage must run
// first" when the context has no type edges.
std::vector<EdgeTable> type_edge_tables(const LoadContext& context);
// The CALLS table of a list of rows (consumed: their texts move into the cells): the four fixed columns, then
// each optional one that some row fills.
DataFrame calls_frame(std::vector<call_edges::CallEdge> edges);

// When `enabled`, writes "[timing]   <label>: <seconds since start, three decimals>s" to standard error.
void log_stage_timing(bool enabled, std::chrono::steady_clock::time_point start, std::string_view label);

}  // namespace vantrel::ingest::load
