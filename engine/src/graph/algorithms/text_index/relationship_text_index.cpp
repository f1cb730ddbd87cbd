/*
 * Builds a text index from one scan over the edges and later measures how far the graph has moved
 * on. Each document's terms go into the postings under the edge index, next to the running length
 * total and the stored document. The edge count recorded at the end is the base that the delta
 * function compares with.
 */
#include "graph/algorithms/text_index/relationship_text_index.hpp"

#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::algorithms::text_index {

using datatypes::Value;

namespace {

// The value a relationship holds under the key: the first entry that is not Null, as property reads see it.
const Value* held_property(const storage::EdgeRecord& record, storage::InternedKey key) {
  // The result points into the record, so it is valid only as long as the record's properties are.
  for (const auto& [k, value] : record.properties) {
    if (k == key && !value.is_null()) return &value;
  }
  return nullptr;
}

}  // namespace

RelationshipIndexBuild build_relationship_text_index(const storage::GraphBackend& backend, std::string_view type,
                                                     std::string_view column) {
  RelationshipIndexBuild out;
  out.index = std::make_shared<TextIndex>();
  TextIndex& index = *out.index;
  index.text_column = std::string(column);
  const storage::InternedKey type_key = storage::InternedKey::from_name(type);
  const storage::InternedKey property_key = storage::InternedKey::from_name(column);
  storage::EdgeReferences edges = storage::storage_edge_references(backend);
  for (auto edge = edges.next(); edge; edge = edges.next()) {
    if (edge->connection_type != type_key) continue;
    // Counted before the text is looked at, so the total covers indexed and skipped relationships
    // alike.
    ++out.relationships;
    std::optional<std::string> text;
    if (const Value* value = held_property(*edge->record, property_key)) text = document_text(*value);
    // Slots have 32 bits; a larger index would be cut down to the slot of another relationship, so
    // it is skipped instead.
    if (!text || edge->index > UINT32_MAX) {
      ++index.skipped;
      continue;
    }
    const auto slot = static_cast<std::uint32_t>(edge->index);
    IndexedDocument document = index.body.analyze(*text);
    for (const auto& [term, frequency] : document.terms) index.body.postings[term].push_back({slot, frequency});
    index.body.total_len += document.length;
    // Comes last because it moves the document away, after its terms and length have been read.
    index.body.documents.insert_or_assign(slot, std::move(document));
  }
  sort_postings(index.body);
  // Counts relationships of every type, in a field named for nodes; the delta must compare the
  // same count.
  index.built_node_count = storage::storage_edge_count(backend);
  return out;
}

std::uint64_t relationship_text_index_delta(const storage::GraphBackend& backend, const TextIndex& index) {
  const std::uint64_t now = storage::storage_edge_count(backend);
  // The test keeps the unsigned subtraction from wrapping: 100 at the build and 97 now give 0,
  // while 103 now and 2 counted writes give 5.
  return (now > index.built_node_count ? now - index.built_node_count : 0) +
         index.writes_since_build.load(std::memory_order_relaxed);
}

}  // namespace tessel::graph::algorithms::text_index
