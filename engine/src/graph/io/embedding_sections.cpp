/*
 * Turns a graph's optional data (embedding stores, their vector indexes, text indexes, time series
 * and secondary labels) into compressed sections and puts such sections back into a graph. Saving
 * encodes each part that is present into a slot with a fixed position. Loading first cuts the
 * sections out of the file with take_optional_sections; load_embedding_sections then checks,
 * inflates, decodes and installs them. The graph's nodes and edges must already be there, because
 * probes compare the saved slots with them, and the stores must be installed before their vector
 * indexes. Damaged bytes fail the load, but a vector index that cannot be restored is left out.
 */
#include "graph/io/embedding_sections.hpp"

#include <algorithm>
#include <string>

#include "graph/algorithms/text_index/text_index_payload.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_payload.hpp"
#include "graph/io/secondary_labels_section.hpp"
#include "graph/io/timeseries_section.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::io {
namespace {

using embeddings::DecodedStore;
using embeddings::EntityProbe;
using embeddings::StoreMap;

// Positions in the fixed order of the optional sections.
constexpr std::size_t kNodeStores = 0;
// These numbers index the section arrays and also the two metadata tables read in
// take_optional_sections. Changing one without the tables would hand a section's bytes to the
// wrong decoder.
constexpr std::size_t kRelationshipStores = 1;
constexpr std::size_t kTimeseries = 2;
constexpr std::size_t kSecondaryLabels = 3;
// From here on vector and text indexes alternate, first for nodes and then for relationships.
constexpr std::size_t kNodeIndexes = 4;
constexpr std::size_t kNodeTextIndexes = 5;
constexpr std::size_t kRelationshipIndexes = 6;
constexpr std::size_t kRelationshipTextIndexes = 7;

// The refusal for a node store section in a file whose core data version is below 3.
const std::string kOlderFormat =
    "This .tsl was saved with an older embedding format (before per-vector model id + text-hash provenance, tessel "
    "0.10.29). Its embeddings can't be loaded by this binary. The graph's nodes/edges are fine \xE2\x80\x94 reload, "
    "rebuild the vectors with CALL db.node_embeddings.embed, and save again. (Embeddings are a rebuildable "
    "cache; only the vector section broke.)";

// One store with an index is enough for an index section to be written for its whole map.
bool any_index(const StoreMap& stores) {
  for (const auto& [key, store] : stores) {
    if (store.has_index()) return true;
  }
  return false;
}

// The optional in the result matches the type of the section slots; on success it holds a value.
std::expected<std::optional<SectionBytes>, IoError> compressed(const std::vector<std::uint8_t>& payload,
                                                               unsigned threads) {
  // The limit applies to the payload before compression, so it is tested before any work is spent
  // on compressing.
  if (payload.size() > kPayloadLengthLimit) {
    return std::unexpected(IoError{IoErrorKind::InvalidData,
                                   codec::CodecError{codec::codec_failure::SizeLimit{payload.size(), kPayloadLengthLimit}}.message(),
                                   nullptr});
  }
  auto bytes = compress_section(payload, threads);
  if (!bytes) return std::unexpected(bytes.error());
  return std::optional<SectionBytes>(std::move(*bytes));
}

// The section's bytes checked against their digest and inflated within the limits of one payload.
std::expected<SectionBytes, IoError> inflate(const StoredSection& section, std::uint64_t limit) {
  // The digest comes before decompression, so damaged bytes are reported as a corrupt section and
  // not as a decompression failure.
  if (auto corrupt = section_digest_error(section)) return std::unexpected(std::move(*corrupt));
  auto inflated = decompress_section(section.bytes, limit);
  if (!inflated) return std::unexpected(inflated.error());
  // Judges both the inflated size and the reserved amount that the decompressor reports, in
  // addition to the limit given to it.
  if (auto breach = payload_limits_error(inflated->bytes.size(), inflated->reserved)) return std::unexpected(envelope_error(*breach));
  return std::move(inflated->bytes);
}

// A failure is wrapped together with the codec's name, so the message tells which decoding went
// wrong.
std::expected<std::vector<DecodedStore>, IoError> decode_stores(const SectionBytes& bytes) {
  auto decoded = embeddings::decode_store_payload(bytes);
  if (!decoded) {
    return std::unexpected(deserialization_error(codec::CodecError{codec::codec_failure::Decode{kCodecName, decoded.error()}}));
  }
  return std::move(*decoded);
}

}  // namespace

// Lets the embedding code ask about slots without knowing the graph. The closures hold references
// to the graph's backend and interner, so the probe must not outlive the graph.
EntityProbe embedding_entity_probe(const dir_graph::DirGraph& graph, bool relationships) {
  const storage::GraphBackend& backend = graph_backend(graph);
  const storage::StringInterner& names = graph_interner(graph);
  EntityProbe probe;
  // Asks about nodes for both kinds of probe; for relationships, live asks about the edge instead.
  probe.node_live = [&backend](std::uint32_t node) { return storage::storage_node_view(backend, node).has_value(); };
  if (relationships) {
    probe.live = [&backend](std::uint32_t edge) { return storage::storage_edge_weight(backend, edge) != nullptr; };
    probe.type_name = [&backend, &names](std::uint32_t edge) {
      const storage::EdgeRecord* record = storage::storage_edge_weight(backend, edge);
      // A missing edge and a type key that does not resolve both give an empty name, so a caller
      // that must tell them apart has to ask live as well.
      return record == nullptr ? std::string() : std::string(names.try_resolve(record->connection_type).value_or(""));
    };
    probe.endpoints = [&backend](std::uint32_t edge) { return storage::storage_edge_endpoints(backend, edge); };
  } else {
    // Here the entity is itself a node, so both questions have the same answer.
    probe.live = probe.node_live;
    probe.type_name = [&backend, &names](std::uint32_t node) {
      const auto view = storage::storage_node_view(backend, node);
      return view ? std::string(names.try_resolve(view->record->node_type).value_or("")) : std::string();
    };
    // Nodes have no endpoints, so the answer is empty for every slot.
    probe.endpoints = [](std::uint32_t) { return std::optional<std::pair<std::uint32_t, std::uint32_t>>(); };
  }
  return probe;
}

// The first series whose slot holds no node fails the whole section; an empty map passes. A series
// for slot 12 is refused when slot 12 is vacant, even if the other series fit.
std::expected<void, IoError> check_timeseries_slots(const dir_graph::DirGraph& graph, const storage::TimeseriesMap& series) {
  for (const auto& [node, entry] : series) {
    if (!storage::storage_node_view(graph_backend(graph), node)) {
      return std::unexpected(invalid_data("timeseries section holds a series for node slot " + std::to_string(node) +
                                          ", which holds no node"));
    }
  }
  return {};
}

namespace {

// The text index counterpart of embedding_entity_probe. Its closures refer to the graph too and
// have the same lifetime limit.
algorithms::text_index::TextIndexProbe text_probe_of(const dir_graph::DirGraph& graph, bool relationships) {
  const storage::GraphBackend& backend = graph_backend(graph);
  const storage::StringInterner& names = graph_interner(graph);
  algorithms::text_index::TextIndexProbe probe;
  if (relationships) {
    probe.type_exists = [&graph](std::string_view type) { return graph.has_connection_type(type); };
    probe.slot_of_type = [&backend, &names](std::string_view type, std::uint32_t edge) {
      const storage::EdgeRecord* record = storage::storage_edge_weight(backend, edge);
      // Compares optionals, so a type key that does not resolve equals no type at all, not even an
      // empty name.
      return record != nullptr && names.try_resolve(record->connection_type) == std::optional<std::string_view>(type);
    };
  } else {
    probe.type_exists = [&graph](std::string_view type) { return graph.has_node_type(type); };
    probe.slot_of_type = [&backend, &names](std::string_view type, std::uint32_t node) {
      const auto view = storage::storage_node_view(backend, node);
      return view && names.try_resolve(view->record->node_type) == std::optional<std::string_view>(type);
    };
  }
  return probe;
}

}  // namespace

// A slot is left empty when the graph has nothing for it. The order of encoding does not matter,
// because each part goes to its slot by position, not by appending.
std::expected<EncodedEmbeddingSections, IoError> encode_embedding_sections(const dir_graph::DirGraph& graph,
                                                                           unsigned threads) {
  EncodedEmbeddingSections out;
  // Assigns the slot only after compression has succeeded; a failure ends the whole encoding.
  const auto put = [&](std::size_t position, const std::vector<std::uint8_t>& payload) -> std::expected<void, IoError> {
    auto bytes = compressed(payload, threads);
    if (!bytes) return std::unexpected(bytes.error());
    out.sections[position] = std::move(*bytes);
    return {};
  };
  if (!graph_timeseries(graph).empty()) {
    if (auto done = put(kTimeseries, encode_timeseries_section(graph_timeseries(graph))); !done) {
      return std::unexpected(done.error());
    }
  }
  // The result has two layers: the outer one tells whether encoding failed, the inner one whether
  // there are any labels to write.
  auto labels = encode_secondary_labels(graph);
  if (!labels) return std::unexpected(labels.error());
  if (*labels) {
    if (auto done = put(kSecondaryLabels, **labels); !done) return std::unexpected(done.error());
  }
  // Handled before the embedding stores because a graph can have text indexes without any store.
  if (const auto* text = graph_text_indexes(graph); text != nullptr) {
    namespace ti = algorithms::text_index;
    if (!text->nodes.empty()) {
      if (auto done = put(kNodeTextIndexes, ti::encode_text_index_payload(text->nodes, ti::kNodeTextIndexMagic)); !done) {
        return std::unexpected(done.error());
      }
    }
    if (!text->relationships.empty()) {
      if (auto done = put(kRelationshipTextIndexes,
                          ti::encode_text_index_payload(text->relationships, ti::kRelationshipTextIndexMagic));
          !done) {
        return std::unexpected(done.error());
      }
    }
  }
  // Everything below needs stores, so a part that does not depend on them has to be encoded above
  // this return.
  if (!graph_has_embedding_stores(graph)) return out;
  const embeddings::EmbeddingStores& stores = *graph_embedding_stores(graph);
  if (!stores.nodes.empty()) {
    if (auto done = put(kNodeStores, embeddings::encode_store_payload(stores.nodes)); !done) return std::unexpected(done.error());
  }
  if (!stores.relationships.empty()) {
    if (auto done = put(kRelationshipStores, embeddings::encode_store_payload(stores.relationships)); !done) {
      return std::unexpected(done.error());
    }
    // The reader accepts an edge_embeddings section only with core data version 4, and version 4
    // only with that section, so both are set in the same branch.
    out.core_data_version = 4;
  }
  // The index goes into a section of its own, apart from the vectors. That is what lets the loader
  // drop an index and keep its store.
  if (any_index(stores.nodes)) {
    if (auto done = put(kNodeIndexes, embeddings::encode_index_payload(stores.nodes)); !done) return std::unexpected(done.error());
  }
  if (any_index(stores.relationships)) {
    if (auto done = put(kRelationshipIndexes, embeddings::encode_index_payload(stores.relationships)); !done) {
      return std::unexpected(done.error());
    }
  }
  return out;
}

// True for positions 0 to 7, the ones named at the top, and false from 8 on. A new section has to
// be added here as well.
bool embedding_section_readable(std::size_t position) {
  return position == kNodeStores || position == kRelationshipStores || position == kTimeseries ||
         position == kSecondaryLabels ||
         position == kNodeIndexes || position == kRelationshipIndexes || position == kNodeTextIndexes ||
         position == kRelationshipTextIndexes;
}

// Only cuts out views: nothing is verified or inflated yet. The cursor must stand at the first
// optional section, and the loop has to follow the order in which the sections lie in the file.
std::expected<TakenSections, IoError> take_optional_sections(SectionCursor& cursor, const metadata::FileMetadata& metadata) {
  TakenSections taken;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const std::uint64_t length = metadata.*metadata::kOptionalSectionSizes[i];
    // A size of zero means that the section is absent; it takes no bytes and its slot stays empty.
    // With sizes 100, 0 and 40, slots 0 and 2 are filled, and the latter begins 100 bytes after
    // the former.
    if (length == 0) continue;
    auto section = cursor.read_section(length, std::string(metadata::kOptionalSectionNames[i]));
    if (!section) return std::unexpected(section.error());
    taken[i] = std::move(*section);
  }
  return taken;
}

// Each part is installed as soon as it is decoded, so a graph for which this returns an error may
// already hold some of them.
std::expected<void, IoError> load_embedding_sections(dir_graph::DirGraph& graph, const TakenSections& taken,
                                                     std::uint32_t core_data_version, std::uint64_t limit) {
  // A damaged section fails the load whichever it is, the index sections included; only what their bytes
  // hold is judged differently below.
  for (const auto& section : taken) {
    if (!section) continue;
    if (auto corrupt = section_digest_error(*section)) return std::unexpected(std::move(*corrupt));
  }
  if (taken[kNodeStores]) {
    // Tested before inflating, so the user is told to rebuild the vectors and does not get a
    // decoding error.
    if (core_data_version < 3) return std::unexpected(invalid_data(kOlderFormat));
    auto bytes = inflate(*taken[kNodeStores], limit);
    if (!bytes) return std::unexpected(bytes.error());
    auto decoded = decode_stores(*bytes);
    if (!decoded) return std::unexpected(decoded.error());
    // The probe lets the saved entries be compared with the nodes that the graph really holds.
    auto stores = embeddings::load_node_embedding_stores(*decoded, embedding_entity_probe(graph, false));
    if (!stores) return std::unexpected(invalid_data(stores.error()));
    graph_embedding_stores_mut(graph).nodes = std::move(*stores);
  }
  // Needs no version test like the one above, because check_head_and_metadata refuses this section
  // unless the core data version is 4.
  if (taken[kRelationshipStores]) {
    auto bytes = inflate(*taken[kRelationshipStores], limit);
    if (!bytes) return std::unexpected(bytes.error());
    auto decoded = decode_stores(*bytes);
    if (!decoded) return std::unexpected(decoded.error());
    auto stores = embeddings::load_relationship_embedding_stores(*decoded, embedding_entity_probe(graph, true));
    // The prefix separates this failure from one in the node stores, which is reported without a
    // section name.
    if (!stores) return std::unexpected(invalid_data("edge_embeddings " + stores.error()));
    graph_embedding_stores_mut(graph).relationships = std::move(*stores);
  }
  if (taken[kTimeseries]) {
    auto bytes = inflate(*taken[kTimeseries], limit);
    if (!bytes) return std::unexpected(bytes.error());
    auto series = decode_timeseries_section(*bytes);
    if (!series) return std::unexpected(deserialization_error(series.error()));
    // Checked before installing, so a series without a node never gets into the graph.
    if (auto placed = check_timeseries_slots(graph, *series); !placed) return std::unexpected(placed.error());
    graph_install_timeseries(graph, std::move(*series));
  }
  if (taken[kSecondaryLabels]) {
    auto bytes = inflate(*taken[kSecondaryLabels], limit);
    if (!bytes) return std::unexpected(bytes.error());
    // A head this build does not know is passed over: the labels are lost, the graph is not.
    if (auto decoded = decode_secondary_labels(*bytes, graph); !decoded) return std::unexpected(decoded.error());
  }
  // An index that cannot be inflated or restored is dropped: its store answers by exact scan until the
  // index is built again.
  for (const auto& [position, relationships] : {std::pair{kNodeIndexes, false}, std::pair{kRelationshipIndexes, true}}) {
    // An index belongs to a store, so without any stores there is nothing to restore it into. This
    // is why the store sections are loaded first.
    if (!taken[position] || graph_embedding_stores(graph) == nullptr) continue;
    auto bytes = inflate(*taken[position], limit);
    if (!bytes) continue;
    // Writable access is requested only once the payload has been inflated, so a dropped index
    // does not touch the stores.
    embeddings::EmbeddingStores& stores = graph_embedding_stores_mut(graph);
    (void)embeddings::restore_index_payload(*bytes, relationships ? stores.relationships : stores.nodes);
  }
  // Text indexes are a cache of the entities' text too, so an index in a section that does not fit this graph is
  // left out alone, and a payload of a head this build does not know is passed over. But a section whose
  // bytes match their digest and still do not read back was written wrong or altered: dropping it would pass
  // off a damaged file as one without indexes.
  namespace ti = algorithms::text_index;
  for (const auto& [position, relationships] :
       {std::pair{kNodeTextIndexes, false}, std::pair{kRelationshipTextIndexes, true}}) {
    if (!taken[position]) continue;
    const std::string& name = taken[position]->name;
    auto bytes = inflate(*taken[position], limit);
    // Unlike a vector index, a text index that cannot be inflated fails the load, and the error
    // names its section.
    if (!bytes) return std::unexpected(section_payload_error(name, std::move(bytes.error())));
    const std::string_view magic = relationships ? ti::kRelationshipTextIndexMagic : ti::kNodeTextIndexMagic;
    // The length is compared first, so a payload shorter than the magic is passed over without
    // reading past its end.
    if (bytes->size() < magic.size() || !std::equal(magic.begin(), magic.end(), bytes->begin())) continue;
    auto decoded = ti::decode_text_index_payload(*bytes, magic, text_probe_of(graph, relationships));
    if (!decoded) return std::unexpected(section_payload_error(name, invalid_data(std::move(decoded.error()))));
    // With nothing decoded, the graph's present set is left as it is and no copy is made.
    if (decoded->empty()) continue;
    // The graph's current set is not changed in place: it is copied, the copy is extended, and the
    // copy then replaces it. The relationship round starts from the set that the node round
    // installed, so the node indexes are kept.
    auto next = graph_text_indexes(graph) ? std::make_shared<ti::TextIndexes>(*graph_text_indexes(graph))
                                              : std::make_shared<ti::TextIndexes>();
    // Refers into the new set, so the entries must be added before that set is handed to the
    // graph.
    ti::TextIndexMap& map = relationships ? next->relationships : next->nodes;
    // An index the graph already holds under the same key is kept; the saved one is left out.
    for (auto& [key, index] : *decoded) map.try_emplace(key, std::move(index));
    set_graph_text_indexes(graph, std::move(next));
  }
  return {};
}

}  // namespace tessel::graph::io
