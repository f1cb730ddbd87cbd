// The stages whose rows come from the route, assembly, function-edge and binding resolvers.
#include "builder/load/cross_reference_stages.hpp"

#include "builder/assembly_edges/aliases.hpp"
#include "builder/assembly_edges/constant_references.hpp"
#include "builder/assembly_edges/transfers.hpp"
#include "builder/binding_edges/binding_edges.hpp"
#include "builder/function_edges/function_edges.hpp"
#include "builder/load/reference_frames.hpp"
#include "builder/routes/web_routes.hpp"

namespace vantrel::ingest::load {

// Reads nothing but the parse records, which lets the loader run it on another thread beside the
// earlier stages. A table without rows stays unset, and `load_routes` takes that as nothing to
// load.
RouteTables route_tables(const ParseResult& parse) {
  const routes::WebRoutes found = routes::extract_web_routes(parse.files, parse.functions, parse.constants);
  RouteTables tables;
  if (!found.routes.empty()) tables.routes = route_node_frame(std::span(found.routes));
  if (!found.handlers.empty()) {
    tables.handles = EdgeTable{handles_frame(std::span(found.handlers)), "HANDLES", "Route", "route_id", "Function",
                               "function_qname"};
  }
  return tables;
}

// Writes the Route nodes before the HANDLES edges, because those edges start at Route nodes. A
// failed node load returns at once, so no edges are tried after it.
StageResult load_routes(LoadContext& context) {
  RouteTables tables = joined_or(context.route_tables, [&] { return route_tables(context.parse); });
  if (tables.routes) {
    if (auto loaded = load_node_table(context.graph, std::move(*tables.routes), "Route", "id", "name"); !loaded) {
      return loaded;
    }
  }
  if (!tables.handles) return {};
  return load_edge_table(context.graph, std::move(*tables.handles));
}

// Merges resolved calls and the calls found among assembly transfers into a single CALLS table and
// adds up their statistics. Jumps and branches become tables of their own. It takes `calls` by
// value because its rows are extended and then moved into the frame.
CallTables call_tables(const ParseResult& parse, call_edges::CallEdges calls) {
  assembly_edges::TransferResult transfers = assembly_edges::aggregate_transfers(parse.transfers, parse.functions);
  std::vector<call_edges::CallEdge>& rows = calls.edges;
  // Moves out only the calls of `transfers`; its jumps, branches and statistics are still read
  // below.
  rows.insert(rows.end(), std::make_move_iterator(transfers.calls.begin()),
              std::make_move_iterator(transfers.calls.end()));
  CallTables out;
  out.stats = calls.stats;
  out.stats += transfers.stats;
  if (!rows.empty()) {
    // The Function nodes are written one per function record, in record order, so a resolved edge's record
    // positions are its endpoints' rows there; a transfer row has none and goes in by its names.
    std::vector<std::uint32_t> callers, callees;
    callers.reserve(rows.size());
    callees.reserve(rows.size());
    // Entry i of `callers` and of `callees` belongs to row i, so both lists must be filled in row
    // order and before `rows` is moved into the frame. An edge with record positions 4 and 9 adds
    // 4 and 9; a transfer row adds `kUnknownRow` to both.
    for (const call_edges::CallEdge& row : rows) {
      callers.push_back(row.caller_record.value_or(kUnknownRow));
      callees.push_back(row.callee_record.value_or(kUnknownRow));
    }
    out.tables.push_back({calls_frame(std::move(rows)), "CALLS", "Function", "caller", "Function", "callee",
                          std::move(callers), std::move(callees)});
  }
  for (const auto& [edges, relationship] :
       {std::pair{&transfers.jumps, std::string_view("JUMPS_TO")}, {&transfers.branches, "BRANCHES_TO"}}) {
    // An empty kind gives no table, so the result holds between zero and three tables.
    if (edges->empty()) continue;
    out.tables.push_back({jumps_to_frame(std::span<const assembly_edges::TransferEdge>(*edges)), relationship,
                          "Function", "caller", "Function", "target"});
  }
  return out;
}

namespace {

// The one table `make` builds of `rows`, or no table when there are no rows: a table without rows is never
// loaded.
template <class Rows, class Make>
std::vector<EdgeTable> table_of_rows(const Rows& rows, Make make) {
  std::vector<EdgeTable> tables;
  if (!rows.empty()) tables.push_back(make());
  return tables;
}

}  // namespace

// Joins two sources into one REFERENCES table: the constants resolved from the function records
// come first, then the aggregated reference sites. The rows are appended as they are, so a pair
// found by both sources is not merged here.
std::vector<EdgeTable> reference_tables(const ParseResult& parse) {
  std::vector<assembly_edges::ReferenceEdge> rows =
      assembly_edges::resolve_constant_references(parse.functions, parse.constants);
  std::vector<assembly_edges::ReferenceEdge> sites =
      assembly_edges::aggregate_reference_sites(parse.references, parse.functions, parse.constants);
  rows.insert(rows.end(), std::make_move_iterator(sites.begin()), std::make_move_iterator(sites.end()));
  return table_of_rows(rows, [&] {
    return EdgeTable{references_frame(std::span<const assembly_edges::ReferenceEdge>(rows)), "REFERENCES", "Function",
                     "function", "Constant", "constant"};
  });
}

// Makes one table per group, since a table has a single relationship and a single target label
// while the groups can differ in both. The source end is a Constant in all of them.
std::vector<EdgeTable> alias_tables(const ParseResult& parse) {
  std::vector<EdgeTable> tables;
  for (const assembly_edges::AliasGroup& group :
       assembly_edges::resolve_alias_edges(parse.aliases, parse.functions, parse.constants)) {
    if (group.rows.empty()) continue;
    tables.push_back({alias_frame(std::span<const SymbolAlias>(group.rows)), group.edge_type, "Constant", "source",
                      group.target_label, "target"});
  }
  return tables;
}

// The files must be passed along: they supply the import bindings for TypeScript and JavaScript
// names. With the parameter's empty default, those names would be looked up by the plain
// visibility rule instead.
std::vector<EdgeTable> function_reference_tables(const ParseResult& parse) {
  const auto rows = function_edges::resolve_function_references(parse.functions, parse.files);
  return table_of_rows(rows, [&] {
    return EdgeTable{function_reference_frame(std::span(rows)), "REFERENCES_FN", "Function", "caller", "Function",
                     "callee"};
  });
}

// The edge runs from the function that implements the decorator to the function it decorates.
std::vector<EdgeTable> decorates_tables(const ParseResult& parse) {
  const auto rows = function_edges::resolve_decorators(parse.functions);
  return table_of_rows(rows, [&] {
    return EdgeTable{decorates_frame(std::span(rows)), "DECORATES", "Function", "decorator", "Function", "function"};
  });
}

// Splits the exposures by target label, because a table's target end has one label. Rows labelled
// Struct, Function, Struct give a Struct table with two rows, followed by a Function table with
// one.
std::vector<EdgeTable> exposes_tables(const ParseResult& parse) {
  const auto rows = binding_edges::resolve_ffi_exposures(parse.functions, parse.classes);
  std::vector<const binding_edges::FfiExposure*> structs, functions;
  // The parts hold pointers into `rows`, so `rows` must stay alive and unchanged until the frames
  // are built. A label other than "Struct" goes to the Function part.
  for (const binding_edges::FfiExposure& row : rows) (row.target_label == "Struct" ? structs : functions).push_back(&row);
  std::vector<EdgeTable> tables;
  for (const auto& [part, label] : {std::pair{&structs, std::string_view("Struct")}, {&functions, "Function"}}) {
    if (part->empty()) continue;
    tables.push_back({exposes_frame(std::span<const binding_edges::FfiExposure* const>(*part)), "EXPOSES", "Function",
                      "module_fn", label, "target_qname"});
  }
  return tables;
}

// Both ends are Function nodes, so the column order alone carries the direction: `py_function` is
// the source and `rust_function` the target.
std::vector<EdgeTable> binds_tables(const ParseResult& parse) {
  const auto rows = binding_edges::resolve_pyo3_bindings(parse.functions);
  return table_of_rows(rows, [&] {
    return EdgeTable{binds_frame(std::span(rows)), "BINDS", "Function", "py_function", "Function", "rust_function"};
  });
}

}  // namespace vantrel::ingest::load
