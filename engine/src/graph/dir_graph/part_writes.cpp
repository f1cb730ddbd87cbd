// Writes that replace or open one part of the record for the procedures that change it. A shared part is
// replaced by a new handle or copied first, so a statement's saved handle stays its before-image.
#include <memory>
#include <string>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/storage/change_record_list.hpp"

namespace tessel::graph::dir_graph {

void DirGraph::set_timeseries_config(const std::string& type, TimeseriesConfig config) {
  catalog.timeseries_configs.insert_or_assign(type, std::move(config));
}

void DirGraph::install_ontology(std::shared_ptr<const ontology::OntologyStore> store) {
  ontology_state.ontology = std::move(store);
  rebuild_ontology_gate_tables();
}

embeddings::EmbeddingStores& DirGraph::embedding_stores_for_write() { return make_private(embeddings.stores); }

void DirGraph::set_text_indexes(std::shared_ptr<const algorithms::text_index::TextIndexes> indexes) {
  embeddings.text_indexes = std::move(indexes);
}

storage::ChangeRecordList* DirGraph::change_records_for_write() {
  return storage::storage_change_records_mut(store.backend);
}

storage::NodeTimeseries& DirGraph::node_timeseries_for_write(std::uint32_t node) {
  return store.timeseries.try_emplace(node).first->second;
}

}  // namespace tessel::graph::dir_graph
