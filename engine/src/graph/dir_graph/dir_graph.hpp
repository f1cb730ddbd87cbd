#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_store.hpp"
#include "graph/dir_graph/held_record.hpp"
#include "graph/dir_graph/index_layer_fwd.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/schema/index_keys.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/schema/schema_fwd.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/tables/property_shape_fwd.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}
namespace tessel::graph::storage::column_store {
class ColumnStore;
}
namespace tessel::graph::storage::disk {
class TypeIndices;
class DiskPropertyIndex;
class GlobalIndexCache;
}
namespace tessel::graph::features::temporal {
struct DeclarationTarget;
struct TemporalConfig;
struct ValidTimeRegistry;
}

namespace tessel::graph::dir_graph {

// The records held on the heap (`HeldRecord`): their headers are included by the container's own files and
// by the units that use their contents.
struct StoreTables;
struct StoreTypeTables;
class GraphCatalogue;
struct Catalog;
struct GraphIndexes;
struct OntologyDeclarations;
struct OntologyState;
struct GraphEmbeddings;
struct GraphCaches;
struct WriteSession;
struct Provenance;
class RangeIndex;

// The graph container that every build, query and save works on. Its fields are grouped by concern into
// records: the store (storage backend, type index, interner and the other parts read per row), the store's
// tables (type schemas and metadata, connection types, spill settings), the catalog of declarations, the
// built indexes, the ontology and its gates, the embedding stores, the caches, the write session and the
// provenance of a saved graph. A field keeps its name inside its record (`graph.indexes->property_indices`);
// every record but the store is held on the heap (`HeldRecord`), and so are the store's backend and type
// index, so that the units that only call the container do not compile their headers (the include-layer
// check keeps both out of this header's includes).
//
// Ownership: held through a shared handle (`SharedGraph`). Readers share one record on any thread; a writer
// first takes it with `make_mut`, which copies the record when another holder exists. Each record is copied
// member by member with the container, and its fields are of four kinds: owned (deep-copied with the
// record), shared (a reference-counted handle; changed only after `make_private` gave this record its own
// copy), cache (behind its own lock, filled by readers, empty in a copy) and plain numbers and flags. The
// record has no lock of its own: operations that change it assume exclusive access.
class DirGraph {
 public:
  // A record around the backend with every other field at its initial value. Draws the next instance number
  // first. Touches nothing of the storage.
  static DirGraph from_storage(storage::GraphBackend backend);
  // An empty in-memory graph stamped with this library's version and format revision.
  static DirGraph new_empty();

  // Member by member, defined beside the destructor: copying or moving the record copies or moves every part
  // it holds, code that each unit handing a record on would otherwise compile again.
  DirGraph(const DirGraph& other);
  DirGraph& operator=(const DirGraph&) = delete;
  // May throw: some parts (the id indexes among them) are copied, not moved, so a move allocates, and a
  // refused allocation must reach the caller rather than end the process.
  DirGraph(DirGraph&&);
  DirGraph& operator=(DirGraph&&) = delete;
  // Removes the listed temporary directories when this record held the last handle to the list.
  ~DirGraph();

  // ---- the node types and their type schemas are asked, extended and rebuilt through `node_types.hpp` ----

  // ---- composite lookups and index predicates are in `index_predicates.hpp`; the equality index test, the
  // range build, the composite drop and the declared keys' refresh are in `index_registry.hpp` ----

  // ---- declarations entering from outside build, then hand a description of the request to a recording
  // storage's capture log: the range and composite indexes through `index_declarations.hpp`, one property's
  // equality index through `single_property_index.hpp`, a spatial configuration through
  // `spatial_declaration.hpp` ----

  // ---- index upkeep on node writes is in `index_upkeep.hpp` ----

  // ---- single nodes are inserted through `node_insertion.hpp`, their property kinds recorded through
  // `property_type_record.hpp`, the audit stamps made through `audit_stamps.hpp`; the graph's instructions are
  // set through the catalogue (`graph_catalogue.hpp`) ----

  // ---- the connection types are asked and recorded through `connection_types.hpp` ----

  // ---- relationship property constraints are checked through `relationship_constraints.hpp` ----

  // ---- primary and secondary labels are listed, added and removed through `labels.hpp` ----

  // ---- reads of the parts, as the query operators make them (the backend, the type index, the names, the
  // secondary labels, the id and title aliases, the time series and the automatic-id floor are read through
  // `store_reads.hpp`) ----

  // ---- the store's tables are read through `store_table_reads.hpp` ----

  // ---- writes of the store, as the loaders and the batch writers make them, are in `store_writes.hpp` ----

  // ---- the retrieval parts (the embedding stores, the text indexes, the embedder) are read and replaced
  // through `retrieval_parts.hpp`, the id indexes through `id_index_lookup.hpp` ----

  // ---- a constraint's capture and a refused write's violation are in `constraint_catalog.hpp` ----

  // ---- storage writes of the write statements (names, the type and id index entries of a created node,
  // edges, the automatic-id counter, the statement capture) are in `element_writes.hpp` ----

  // ---- the catalogue (what the schema statements and the loaded file declared) is read and written through
  // `graph_catalogue.hpp`; the valid-time declarations, which also tell the caches, through
  // `valid_time_declaration_writes.hpp` ----

  // ---- the built indexes are read through `built_indexes.hpp` ----

  // ---- the write session: its identity, generation, settings, last violation and change-capture log are
  // read and set through `session_state.hpp` ----

  // ---- where the saved graph came from is read and set through `graph_provenance.hpp` ----

  // ---- the parts of the record, each owned and copied with it (see each record for its fields) ----
 private:
  // Opens the records to the code that assembles a container, and to nobody else.
  friend class DirGraphBuilder;

  DirGraph();
  // The declarations' record itself, for the container's own code that keeps it in step with its other parts.
  Catalog& catalog_record() noexcept;
  const Catalog& catalog_record() const noexcept;

  // First, as the others are built and copied after it, and as `store_reads.hpp` reaches it from the
  // container's address. By value: its parts are read per row (the backend and the type index one load
  // further, behind their own handles).
  GraphStore store;
  // On the heap like the records below it: read once per statement, write or load.
  HeldRecord<StoreTables> store_tables;
  // On the heap: each is read once per statement or write at most, so its header stays out of the units that
  // only call the container.
  HeldRecord<GraphCatalogue> catalog;
  HeldRecord<GraphIndexes> indexes;
  HeldRecord<OntologyDeclarations> ontology_declarations;
  HeldRecord<OntologyState> ontology_state;
  HeldRecord<GraphEmbeddings> embeddings;
  HeldRecord<GraphCaches> caches;
  HeldRecord<WriteSession> session;
  HeldRecord<Provenance> provenance;
};

// The next value of the process-wide instance counter, which starts at 1.
std::uint64_t next_instance_id() noexcept;

}  // namespace tessel::graph::dir_graph
