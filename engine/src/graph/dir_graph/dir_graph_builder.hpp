#pragma once

#include <cstddef>
#include <type_traits>

#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_caches.hpp"
#include "graph/dir_graph/graph_embeddings.hpp"
#include "graph/dir_graph/graph_indexes.hpp"
#include "graph/dir_graph/ontology_declarations_record.hpp"
#include "graph/dir_graph/ontology_state.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/write_session.hpp"

namespace tessel::graph::dir_graph {

// The records of a container opened whole, for the code that assembles one: the container's own folder (its
// free functions keep the records' invariants as the member functions do) and the loader that fills a
// container from a saved file's metadata. Everyone else reaches the records through the container's named
// reads and writes; this is the one type the container lets past them, and the include-layer check keeps
// this header to those two places (the engine's tests and benchmarks use it to set up a container by hand).
class DirGraphBuilder {
 public:
  DirGraphBuilder() = delete;

  static GraphStore& store(DirGraph& graph) noexcept { return graph.store; }
  static const GraphStore& store(const DirGraph& graph) noexcept { return graph.store; }
  static StoreTables& store_tables(DirGraph& graph) noexcept { return *graph.store_tables; }
  static const StoreTables& store_tables(const DirGraph& graph) noexcept { return *graph.store_tables; }
  static GraphCatalogue& catalogue(DirGraph& graph) noexcept { return *graph.catalog; }
  static const GraphCatalogue& catalogue(const DirGraph& graph) noexcept { return *graph.catalog; }
  static Catalog& catalog(DirGraph& graph) noexcept { return graph.catalog_record(); }
  static const Catalog& catalog(const DirGraph& graph) noexcept { return graph.catalog_record(); }
  static GraphIndexes& indexes(DirGraph& graph) noexcept { return *graph.indexes; }
  static const GraphIndexes& indexes(const DirGraph& graph) noexcept { return *graph.indexes; }
  static OntologyDeclarations& ontology_declarations(DirGraph& graph) noexcept { return *graph.ontology_declarations; }
  static const OntologyDeclarations& ontology_declarations(const DirGraph& graph) noexcept {
    return *graph.ontology_declarations;
  }
  static OntologyState& ontology_state(DirGraph& graph) noexcept { return *graph.ontology_state; }
  static const OntologyState& ontology_state(const DirGraph& graph) noexcept { return *graph.ontology_state; }
  static GraphEmbeddings& embeddings(DirGraph& graph) noexcept { return *graph.embeddings; }
  static const GraphEmbeddings& embeddings(const DirGraph& graph) noexcept { return *graph.embeddings; }
  static GraphCaches& caches(DirGraph& graph) noexcept { return *graph.caches; }
  static const GraphCaches& caches(const DirGraph& graph) noexcept { return *graph.caches; }
  static WriteSession& session(DirGraph& graph) noexcept { return *graph.session; }
  static const WriteSession& session(const DirGraph& graph) noexcept { return *graph.session; }
  static Provenance& provenance(DirGraph& graph) noexcept { return *graph.provenance; }
  static const Provenance& provenance(const DirGraph& graph) noexcept { return *graph.provenance; }

  // `store_reads.hpp` reaches the store from the container's address, which holds only while these do.
  static_assert(std::is_standard_layout_v<DirGraph>, "the container must stay a standard-layout class");
  static_assert(offsetof(DirGraph, store) == 0, "the store must stay the container's first member");
};

}  // namespace tessel::graph::dir_graph
