// Writes that replace or open one part of the record for the procedures that change it. A shared part is
// replaced by a new handle or copied first, so a statement's saved handle stays its before-image.
#include <memory>
#include <string>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/graph_caches.hpp"
#include "graph/dir_graph/graph_embeddings.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/features/temporal/declaration_audit.hpp"
#include "graph/storage/change_record_list.hpp"

namespace tessel::graph::dir_graph {

embeddings::EmbeddingStores& DirGraph::embedding_stores_for_write() { return make_private(embeddings->stores); }

void DirGraph::set_text_indexes(std::shared_ptr<const algorithms::text_index::TextIndexes> indexes) {
  embeddings->text_indexes = std::move(indexes);
}

storage::ChangeRecordList* DirGraph::change_records_for_write() {
  return storage::storage_change_records_mut(*store.backend);
}

storage::NodeTimeseries& DirGraph::node_timeseries_for_write(std::uint32_t node) {
  return store.timeseries.try_emplace(node).first->second;
}

bool DirGraph::remove_valid_time_declaration(const features::temporal::DeclarationTarget& target) {
  if (!features::temporal::temporal_registry_remove(catalog_record().valid_time_registry, target)) return false;
  caches->temporal.declarations_changed();
  return true;
}

void DirGraph::insert_valid_time_declaration(const features::temporal::DeclarationTarget& target,
                                             features::temporal::TemporalConfig config,
                                             std::optional<std::uint64_t> abutting_rows) {
  features::temporal::temporal_registry_insert(catalog_record().valid_time_registry, target, std::move(config),
                                               abutting_rows);
  caches->temporal.declarations_changed();
}

void DirGraph::stamp_writer_versions(std::string oldest_writer) {
  provenance->writer_versions.oldest_writer = std::move(oldest_writer);
  provenance->writer_versions.library_version = kLibraryVersion;
  provenance->writer_versions.format_revision = kFormatRevision;
}

// The reads of the embedding record, out of line so that the container's header does not define it.
const graph::embeddings::EmbeddingStores* DirGraph::embedding_stores() const noexcept {
  return embeddings->stores.get();
}
const algorithms::text_index::TextIndexes* DirGraph::text_indexes() const noexcept {
  return embeddings->text_indexes.get();
}
embeddings::EmbedderHolder* DirGraph::embedder() const noexcept { return embeddings->embedder.get(); }
bool DirGraph::has_embedding_stores() const { return embeddings->has_stores(); }

// The reads and writes of the provenance record, out of line for the same reason.
const std::optional<CdcHandoff>& DirGraph::cdc_handoff() const noexcept { return provenance->cdc_handoff; }
const Provenance& DirGraph::provenance_record() const noexcept { return *provenance; }
void DirGraph::set_cdc_handoff(std::optional<CdcHandoff> handoff) noexcept { provenance->cdc_handoff = handoff; }
void DirGraph::set_data_advisories(std::vector<DataAdvisory> advisories) {
  provenance->data_advisories = std::move(advisories);
}

}  // namespace tessel::graph::dir_graph
