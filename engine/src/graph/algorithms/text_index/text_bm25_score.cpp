#include "graph/algorithms/text_index/text_bm25_score.hpp"

#include <mutex>

namespace tessel::graph::algorithms::text_index {

using datatypes::Value;

std::expected<Value, std::string> text_bm25_score_entity(const RelationshipTextIndexes& indexes,
                                                         const TextBm25Call& call, storage::EdgeIndex edge) {
  if (!call.prepared) return Value::null();
  const auto* entry = find_relationship_text_index(indexes, call.connection_type, call.property);
  if (entry == nullptr) {
    return std::unexpected("text_bm25(): no text index on '" + call.connection_type + "." + call.property +
                           "' (relationship). BM25 ranking is opt-in — build one with CALL "
                           "db.relationship_text_index.build({type: '" +
                           call.connection_type + "', property: '" + call.property + "'}).");
  }
  const RelationshipTextIndex& index = *entry->index;
  std::shared_lock lock(index.lock);
  std::optional<PreparedBm25Query> fresh;
  if (call.prepared->generation != index.generation) fresh = prepare_bm25_query(index, call.terms);
  const PreparedBm25Query& query = fresh ? *fresh : *call.prepared;
  if (!index.documents.contains(edge)) return Value::null();
  return Value::float64(bm25_document_score(index, edge, query));
}

}  // namespace tessel::graph::algorithms::text_index
