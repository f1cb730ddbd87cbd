/*
 * Builds, copies, replaces and destroys graph records, and gives writers exclusive access to them.
 * Construction goes through from_storage, which new_empty and the shared-handle helpers build on.
 * Writers enter through make_mut, or through graph_mut when the change must also raise the
 * generation; both may repoint the caller's handle to a fresh copy.
 */
#include "graph/dir_graph/dir_graph.hpp"

#include <atomic>
#include <memory>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/temp_dirs.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/fork_fold.hpp"

namespace tessel::graph::dir_graph {
namespace {

// Process-wide, as the plan cache keys plans by instance number: two records built in one process never
// share a number unless one is a copy of the other.
std::atomic<std::uint64_t> g_instance_counter{1};

}  // namespace

// The increment is atomic and returns the value before it, so the first call yields 1, the next 2,
// and concurrent callers never get the same number.
std::uint64_t next_instance_id() noexcept { return g_instance_counter.fetch_add(1); }

DirGraph DirGraph::from_storage(storage::GraphBackend backend) {
  DirGraph graph;
  DirGraphBuilder::session(graph).instance_id = next_instance_id();
  *graph.store.backend = std::move(backend);
  // Each handle gets its own empty table, so a new record shares none of them until it is copied.
  graph.store_tables->node_type_metadata = std::make_shared<NodeTypeMetadata>();
  graph.store_tables->connection_type_metadata = std::make_shared<ConnectionTypeMetadata>();
  graph.store.id_field_aliases = std::make_shared<TypeNameMapping>();
  graph.store.title_field_aliases = std::make_shared<TypeNameMapping>();
  graph.store_tables->parent_types = std::make_shared<TypeNameMapping>();
  DirGraphBuilder::caches(graph).property_stats = std::make_shared<PropertyStats>();
  graph.store_tables->temp_dirs = std::make_shared<TempDirs>();
  graph.store_tables->type_schemas = std::make_shared<TypeSchemaMap>();
  return graph;
}

DirGraph DirGraph::new_empty() {
  DirGraph graph = from_storage(storage::GraphBackend());
  // Stamped only here: a record built around an existing backend keeps the initial writer
  // versions.
  DirGraphBuilder::provenance(graph).writer_versions = WriterVersions{kLibraryVersion, "", kFormatRevision};
  return graph;
}

DirGraph::DirGraph() = default;
DirGraph::DirGraph(const DirGraph& other) = default;
DirGraph::DirGraph(DirGraph&&) = default;

// The body runs before the members are destroyed, so the list of directories is still reachable
// here.
DirGraph::~DirGraph() { temp_dirs_release(store_tables->temp_dirs); }

SharedGraph shared_new_empty_graph() { return std::make_shared<DirGraph>(DirGraph::new_empty()); }

SharedGraph shared_graph_from_storage(storage::GraphBackend backend) {
  return std::make_shared<DirGraph>(DirGraph::from_storage(std::move(backend)));
}

SharedGraph shared_graph_copy(const DirGraph& graph) { return std::make_shared<DirGraph>(graph); }

// Rebuilds the record at the same address, so every handle to it sees the replacement. References
// into the old record's parts must not be used afterwards.
void replace_graph_record(DirGraph& live, DirGraph&& replacement) {
  std::destroy_at(&live);
  std::construct_at(&live, std::move(replacement));
}

Catalog& DirGraph::catalog_record() noexcept { return **catalog; }
const Catalog& DirGraph::catalog_record() const noexcept { return **catalog; }

DirGraph& make_mut(SharedGraph& graph) {
  // With a reader also holding the graph the count is 2: this handle moves to a copy and the
  // reader keeps the old record. The steps below change the record in place, so they must follow
  // this.
  if (graph.use_count() != 1) graph = std::make_shared<DirGraph>(std::as_const(*graph));
  DirGraph& g = *graph;
  storage::storage_make_unique_for_writer(graph_backend_for_write(g));
  storage::disk::type_index_flatten_all(graph_type_indices_for_write(g));
  for (auto& [key, index] : DirGraphBuilder::indexes(g).property_indices) index.fold_owned_tail();
  for (auto& [key, index] : DirGraphBuilder::indexes(g).composite_indices) index.fold_owned_tail();
  for (auto& [key, index] : DirGraphBuilder::indexes(g).range_indices) index.fold_owned_tail();
  return g;
}

DirGraph& graph_mut(SharedGraph& graph) {
  // Comes first, so that the index state and generation change on the writer's own record and not
  // on one readers share.
  DirGraph& g = make_mut(graph);
  leave_deferred_index_state(g);
  raise_graph_generation(g);
  return g;
}

}  // namespace tessel::graph::dir_graph
