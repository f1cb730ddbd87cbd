#include "graph/algorithms/text_index/relationship_text_index.hpp"

#include <mutex>
#include <shared_mutex>

#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::algorithms::text_index {

using datatypes::Value;

namespace {

// The value a relationship holds under the key: the first entry that is not Null, as property reads see it.
const Value* held_property(const storage::EdgeRecord& record, storage::InternedKey key) {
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
    ++out.relationships;
    std::optional<std::string> text;
    if (const Value* value = held_property(*edge->record, property_key)) text = document_text(*value);
    if (!text || edge->index > UINT32_MAX) {
      ++index.skipped;
      continue;
    }
    const auto slot = static_cast<std::uint32_t>(edge->index);
    IndexedDocument document = index.body.analyze(*text);
    for (const auto& [term, frequency] : document.terms) index.body.postings[term].push_back({slot, frequency});
    index.body.total_len += document.length;
    index.body.documents.insert_or_assign(slot, std::move(document));
  }
  sort_postings(index.body);
  index.built_node_count = storage::storage_edge_count(backend);
  return out;
}

std::uint64_t relationship_text_index_delta(const storage::GraphBackend& backend, const TextIndex& index) {
  const std::uint64_t now = storage::storage_edge_count(backend);
  return (now > index.built_node_count ? now - index.built_node_count : 0) +
         index.writes_since_build.load(std::memory_order_relaxed);
}

namespace {

std::shared_ptr<TextIndex> copy_of(const TextIndex& index) {
  auto out = std::make_shared<TextIndex>();
  std::shared_lock held(index.lock);
  out->text_column = index.text_column;
  out->body = index.body;
  out->generation.store(index.generation.load(std::memory_order_acquire));
  out->skipped = index.skipped;
  out->auto_refresh_limit = index.auto_refresh_limit;
  out->built_node_count = index.built_node_count;
  out->writes_since_build.store(index.writes_since_build.load(std::memory_order_relaxed));
  return out;
}

}  // namespace

void forget_relationship_document(std::shared_ptr<const TextIndexes>& indexes, std::string_view type,
                                  std::uint64_t edge) {
  if (!indexes || edge > UINT32_MAX) return;
  const auto slot = static_cast<std::uint32_t>(edge);
  const auto holds = [&](const TextIndexMap::value_type& entry) {
    return entry.first.first == type && entry.second->body.documents.contains(slot);
  };
  const TextIndexMap& current = indexes->relationships;
  auto first = current.lower_bound(embeddings::StoreKeyLess::Views{type, {}});
  bool any = false;
  for (auto it = first; it != current.end() && it->first.first == type && !any; ++it) any = holds(*it);
  if (!any) return;
  // The record is copied whenever anyone else may hold it; the copy shares every index until one changes.
  std::shared_ptr<TextIndexes> next;
  if (indexes.use_count() == 1) {
    next = std::const_pointer_cast<TextIndexes>(indexes);
  } else {
    next = std::make_shared<TextIndexes>(*indexes);
    indexes = next;
  }
  for (auto it = next->relationships.lower_bound(embeddings::StoreKeyLess::Views{type, {}});
       it != next->relationships.end() && it->first.first == type; ++it) {
    if (!holds(*it)) continue;
    // Every index was made non-const and is only read through the map's const view; one held by this record
    // alone may change in place.
    std::shared_ptr<TextIndex> index = it->second.use_count() == 1 ? std::const_pointer_cast<TextIndex>(it->second)
                                                                   : copy_of(*it->second);
    {
      std::unique_lock held(index->lock);
      index->body.remove_document(slot);
      index->generation.fetch_add(1, std::memory_order_acq_rel);
    }
    it->second = std::move(index);
  }
}

}  // namespace tessel::graph::algorithms::text_index
