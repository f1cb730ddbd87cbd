#pragma once

#include <expected>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builder/call_edges/call_resolution.hpp"
#include "builder/js_workspace/js_workspace.hpp"
#include "builder/rust_workspace/rust_workspace.hpp"
#include "builder/load/edge_table.hpp"
#include "builder/load/module_tree.hpp"
#include "builder/load/node_frames.hpp"
#include "builder/other_edges/import_resolution.hpp"
#include "builder/type_edges/type_edges.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/engine/graph_writes.hpp"
#include "manifest/project_manifest.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::load {

using tessel::graph::dir_graph::DirGraph;
using tessel::graph::dir_graph::SharedGraph;

// What a stage returns: nothing, or the error text of the first graph call that refused a table, unchanged.
using StageResult = std::expected<void, std::string>;

// What the structure stage loads, computed from the parse records and setup's module names alone: its
// tables in load order, and the (importing file, imported file) pairs, sorted, each pair once.
struct StructureTables {
  std::vector<EdgeTable> tables;
  std::vector<std::pair<std::string, std::string>> file_import_pairs;
};

// What the routes stage loads, computed from the parse records alone: the Route node table and the HANDLES
// table, each absent when it has no rows.
struct RouteTables {
  std::optional<DataFrame> routes;
  std::optional<EdgeTable> handles;
};

// What the calls stage loads, computed from the parse records and the workspace alone: the CALLS table of call
// resolution with the assembly transfers' CALLS rows after its own, then the JUMPS_TO and BRANCHES_TO tables
// (each absent when it has no rows), and the call counters of both added up.
struct CallTables {
  std::vector<EdgeTable> tables;
  call_edges::CallStats stats;
};

// The state of one load, handed to every stage in turn. The inputs are borrowed from the build for the
// duration of the call; the indexes are built once, in the first stage, and shared by the later ones.
struct LoadContext {
  LoadContext(const ParseResult& parse, const ProjectManifest* manifest, const js_workspace::JsWorkspace& workspace)
      : shared_graph(tessel::graph::engine::new_empty_graph()),
        graph(*shared_graph),
        parse(parse),
        manifest(manifest),
        workspace(workspace) {}

  // The graph the stages fill, held through the handle the loader hands back (never reseated, so `graph` stays
  // valid): the stages call the engine's functions over it and never need the container's definition.
  SharedGraph shared_graph;
  DirGraph& graph;
  const ParseResult& parse;
  const ProjectManifest* manifest;  // null when the build found none
  const js_workspace::JsWorkspace& workspace;
  const rust_workspace::RustWorkspace* crates = nullptr;  // the Rust crates of the tree, null when none is known

  std::vector<ModuleEntry> modules;   // ascending by qualified name
  other_edges::ModuleNames module_names;
  FieldsByOwner fields_by_owner;
  std::optional<type_edges::TypeEdges> type_edges;  // set by the stub stage, read by the type-edge stage
  // Call resolution and the calls stage's tables made on a thread of their own, started by the loader; the
  // calls stage joins it (and makes them on the calling thread when nothing was started). It reads only
  // `parse`, `workspace` and `crates`, which no stage changes.
  std::future<CallTables> call_tables;
  call_edges::CallStats call_stats;
  // The node of every row of each label's table written by the node stages, in row order, by label, for the
  // labels whose rows all have ids of their own; the later stages name a node by its row instead of looking
  // its id up.
  std::map<std::string, std::vector<tessel::graph::dir_graph::NodeIndex>, std::less<>> nodes_by_label;
  // Work started by the loader on threads of its own, each joined by the stage that loads its result (which
  // computes it on the calling thread when nothing was started). Type edges and routes read only `parse`;
  // the structure tables also read `module_names` and `manifest`, so they start once setup has filled the
  // names, which no later stage changes. These futures are the last members: destroyed first, they wait
  // for their threads before the fields those threads read go away.
  std::future<type_edges::TypeEdges> type_edge_resolution;
  std::future<RouteTables> route_tables;
  std::future<StructureTables> structure_tables;
};

// A finished load: the graph, of which the result is the only holder, and the call counters of resolution
// and assembly transfers added up.
struct LoadedCodeGraph {
  tessel::graph::dir_graph::SharedGraph graph;
  call_edges::CallStats call_stats;
};

}  // namespace vantrel::ingest::load
