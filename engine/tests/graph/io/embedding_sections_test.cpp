/*
 * Saves graphs with node and relationship vectors, loads them again and checks that vectors,
 * hashes, index states and search answers survive. embedded_graph builds the input; store_picture
 * and search_picture turn stores into text, so one string comparison covers a whole store. The
 * fixture writes and loads files in a temporary directory, and the damage tests change one section
 * of the saved bytes in between. Damaged vectors or vectors of missing entities must fail the
 * load, a damaged index must only be dropped, and a flipped bit in the file must be refused.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "../embeddings/embedding_test_support.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/node_deletion.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/embeddings/store_search.hpp"
#include "graph/io/container.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using Bytes = std::vector<std::uint8_t>;
using embeddings::EmbeddingStore;
using embeddings::StoreMap;

constexpr std::size_t kDimension = 16;
constexpr std::size_t kDocs = 400;

// A graph of `kDocs` Doc nodes in a chain of CITES relationships. With `nodes`, every Doc has a clustered
// vector in Doc.text_emb (and a text hash on every third); with `relationships`, every citation has one in
// CITES.why_emb. Both stores get a built index; a last vector written after the build leaves each stale.
dir_graph::SharedGraph embedded_graph(bool nodes, bool relationships) {
  auto graph = std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty());
  std::vector<storage::NodeIndex> docs;
  for (std::size_t i = 0; i < kDocs; ++i) {
    docs.push_back(testing::add_node(*graph, "Doc", datatypes::Value::int64(static_cast<std::int64_t>(i)),
                                     datatypes::Value::string("doc " + std::to_string(i))));
  }
  std::vector<storage::EdgeIndex> citations;
  for (std::size_t i = 0; i + 1 < kDocs; ++i) citations.push_back(testing::add_edge(*graph, docs[i], docs[i + 1], "CITES"));
  embeddings::EmbeddingStores& stores = dir_graph::graph_embedding_stores_mut(*graph);
  // Stores a vector for each id but the last, builds the index, then stores the last one. With 400
  // docs the index is built over 399 vectors and the 400th stays pending, which makes the index
  // stale. The order matters: with all vectors stored first, the saved file would hold no pending
  // entry to test. A failed ASSERT leaves the lambda alone, not embedded_graph.
  const auto fill = [](EmbeddingStore& store, const auto& ids, std::uint64_t seed) {
    const auto data = embeddings::testing::clustered_vectors(ids.size(), kDimension, 8, seed);
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
      ASSERT_TRUE(store.set_embedding(ids[i], std::span(data).subspan(i * kDimension, kDimension)).has_value());
      if (i % 3 == 0) store.set_source_hash(ids[i], 1000 + i);
    }
    ASSERT_TRUE(embeddings::build_store_hnsw_index(store, embeddings::VectorMetric::Cosine, {}, 11, 1).has_value());
    ASSERT_TRUE(store.set_embedding(ids.back(), std::span(data).last(kDimension)).has_value());
  };
  if (nodes) {
    EmbeddingStore& store = stores.nodes[{"Doc", "text_emb"}] = EmbeddingStore::with_metric(kDimension, "cosine");
    store.set_model("hashed-ngrams");
    fill(store, docs, 5);
  }
  if (relationships) {
    EmbeddingStore& store = stores.relationships[{"CITES", "why_emb"}] = EmbeddingStore(kDimension);
    fill(store, citations, 6);
  }
  return graph;
}

// Every field a store saves, vectors compared bit for bit.
std::string store_picture(const StoreMap& stores) {
  std::string out;
  for (const auto& [key, store] : stores) {
    out += key.first + "." + key.second + " d" + std::to_string(store.dimension()) + " metric " +
           store.metric().value_or("-") + " model " + store.model().value_or("-") + " " +
           std::string(embeddings::index_state_name(store.index_state())) + " pending " + std::to_string(store.pending_count()) + "\n";
    for (std::size_t s = 0; s < store.slot_count(); ++s) {
      const std::uint64_t id = store.slot_ids()[s];
      out += " " + std::to_string(id) + ":";
      const std::span<const float> vector = store.vector_of(id).value();
      // The bits are printed, not the decimal value, since to_string keeps six decimals and would
      // hide small differences.
      for (float x : vector) out += std::to_string(std::bit_cast<std::uint32_t>(x)) + ",";
      if (const auto hash = store.source_hashes().find(id); hash != store.source_hashes().end()) {
        out += "#" + std::to_string(hash->second);
      }
    }
    out += "\n";
  }
  return out;
}

// The answers of ten questions to every store, through the index where it answers and by exact scan.
std::string search_picture(StoreMap& stores) {
  // Takes the stores by mutable reference because a search may refresh an index. Pictures of the
  // stores must therefore be taken before this runs.
  std::string out;
  const auto queries = embeddings::testing::clustered_vectors(10, kDimension, 8, 99);
  for (auto& [key, store] : stores) {
    for (bool exact : {false, true}) {
      for (std::size_t q = 0; q < 10; ++q) {
        embeddings::StoreSearch search;
        search.query = std::span(queries).subspan(q * kDimension, kDimension);
        search.exact = exact;
        // The saved tracker holds the pending vector: both indexes catch it up the same way.
        search.refresh_allowed = true;
        auto found = embeddings::search_store(store, search);
        // An error replaces all answers gathered so far. Two graphs that fail alike would compare
        // equal, which is why the caller also looks for the index route in the text.
        if (!found) return found.error();
        out += key.first + (found->route == embeddings::SearchRoute::Index ? " index:" : " exact:");
        for (const auto& hit : found->hits) out += " " + std::to_string(hit.id) + "=" + std::to_string(hit.score);
        out += "\n";
      }
    }
  }
  return out;
}

std::string all_stores(const dir_graph::DirGraph& graph) {
  const embeddings::EmbeddingStores* stores = dir_graph::graph_embedding_stores(graph);
  if (stores == nullptr) return "";
  return store_picture(stores->nodes) + store_picture(stores->relationships);
}

// Each helper has its own file name, so a test can use several without one overwriting another's
// file. A failed save is reported by EXPECT and the read or load is still tried.
class EmbeddingSections : public ::testing::Test {
 protected:
  std::expected<dir_graph::SharedGraph, IoError> save_and_load(dir_graph::SharedGraph graph) {
    EXPECT_TRUE(save_graph_locked(graph, dir_ / "g.tsl").has_value());
    return load_graph_path(dir_ / "g.tsl", LoadOptions{});
  }
  std::expected<dir_graph::SharedGraph, IoError> load_bytes(const Bytes& bytes) {
    tessel::testing::write_file(dir_ / "h.tsl", bytes);
    return load_graph_path(dir_ / "h.tsl", LoadOptions{});
  }
  Bytes saved_bytes(dir_graph::SharedGraph graph) {
    EXPECT_TRUE(save_graph_locked(graph, dir_ / "s.tsl").has_value());
    return tessel::testing::read_file(dir_ / "s.tsl");
  }
  tessel::testing::TempDir dir_;
};

TEST_F(EmbeddingSections, StoresAndIndexesComeBackWithTheSameAnswers) {
  auto graph = embedded_graph(true, true);
  auto loaded = save_and_load(graph);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  const std::string before = all_stores(*graph);
  // Pins down the starting state: without it, a build that left no pending vector would still pass
  // the comparison below, but would not test the stale case.
  ASSERT_NE(before.find("Doc.text_emb d16 metric cosine model hashed-ngrams stale pending 1"), std::string::npos) << before;
  EXPECT_EQ(all_stores(**loaded), before);
  embeddings::EmbeddingStores& original = dir_graph::graph_embedding_stores_mut(*graph);
  embeddings::EmbeddingStores& reloaded = dir_graph::graph_embedding_stores_mut(*(*loaded));
  // The searches run only after both pictures are compared, because they may bring the indexes up
  // to date.
  const std::string answers = search_picture(original.nodes) + search_picture(original.relationships);
  EXPECT_EQ(search_picture(reloaded.nodes) + search_picture(reloaded.relationships), answers);
  EXPECT_NE(answers.find("Doc index:"), std::string::npos) << answers;
  EXPECT_NE(answers.find("CITES index:"), std::string::npos) << answers;
}

// Vectors are keyed by node index and relationship slot: after a delete leaves vacant slots, each vector
// must still belong to the same entity once the graph is saved and loaded.
TEST_F(EmbeddingSections, VectorsStayOnTheirEntitiesAcrossVacantSlots) {
  auto graph = embedded_graph(true, true);
  // Docs 3 and 200 are inner and not neighbours in the chain, so each takes two relationships with
  // it. Of 400 node vectors 398 remain, and of 399 relationship vectors 395.
  dir_graph::delete_with_index_upkeep(*graph, {3, 200});
  auto loaded = save_and_load(graph);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  ASSERT_EQ(all_stores(**loaded), all_stores(*graph));
  // Follows each vector's key back to the id of its node, or to the ids at both ends of its
  // relationship. Equal keys alone would not show that the graph behind them still has the same
  // entity at that index. Each map holds one store, so begin() is enough.
  const auto owners = [](const dir_graph::DirGraph& g) {
    std::string out;
    for (std::uint64_t node : dir_graph::graph_embedding_stores(g)->nodes.begin()->second.slot_ids()) {
      out += datatypes::value_debug(storage::storage_node_id(graph_backend(g), static_cast<storage::NodeIndex>(node)).value()) + " ";
    }
    for (std::uint64_t edge : dir_graph::graph_embedding_stores(g)->relationships.begin()->second.slot_ids()) {
      const auto ends = storage::storage_edge_endpoints(graph_backend(g), static_cast<storage::EdgeIndex>(edge)).value();
      out += datatypes::value_debug(storage::storage_node_id(graph_backend(g), ends.first).value()) + ">" +
             datatypes::value_debug(storage::storage_node_id(graph_backend(g), ends.second).value()) + " ";
    }
    return out;
  };
  const std::string before = owners(*graph);
  EXPECT_EQ(dir_graph::graph_embedding_stores(*graph)->nodes.begin()->second.slot_count(), kDocs - 2);
  EXPECT_EQ(dir_graph::graph_embedding_stores(*graph)->relationships.begin()->second.slot_count(), kDocs - 1 - 4);
  EXPECT_EQ(owners(**loaded), before);
}

// The sections stand in the order of kOptionalSectionNames, as the test gathers them that way. In
// the cases below a relationship store raises the core data version from 3 to 4; a node store
// alone does not.
struct SectionCase {
  const char* name;
  bool nodes;
  bool relationships;
  std::vector<std::string> sections;
  std::uint32_t core_data_version;
};
void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring a second Test base beside
// the one EmbeddingSections already has.
class EmbeddingSectionSet : public EmbeddingSections, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(EmbeddingSectionSet, WritesTheSectionsItsStoresNeed) {
  const SectionCase& c = GetParam();
  auto graph = embedded_graph(c.nodes, c.relationships);
  const Bytes bytes = saved_bytes(graph);
  auto checked = check_head_and_metadata(bytes, "v8");
  ASSERT_TRUE(checked.has_value());
  std::vector<std::string> present;
  for (std::size_t i = 0; i < metadata::kOptionalSectionNames.size(); ++i) {
    // kOptionalSectionSizes holds member pointers that run parallel to the names; a size of 0
    // means the section is not in the file.
    if (checked->metadata.*metadata::kOptionalSectionSizes[i] != 0) present.emplace_back(metadata::kOptionalSectionNames[i]);
  }
  EXPECT_EQ(present, c.sections);
  EXPECT_EQ(checked->header.core_data_version, c.core_data_version);
  auto loaded = load_bytes(bytes);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(all_stores(**loaded), all_stores(*graph));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, EmbeddingSectionSet,
    ::testing::Values(SectionCase{"None", false, false, {}, 3},
                      SectionCase{"NodeStores", true, false, {"embeddings", "vector_index"}, 3},
                      SectionCase{"RelationshipStores", false, true, {"edge_embeddings", "edge_vector_index"}, 4},
                      SectionCase{"Both", true, true, {"embeddings", "edge_embeddings", "vector_index", "edge_vector_index"}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A store is data: damage that a digest cannot see (a writer's fault) fails the load with the store's
// reason. An index is a cache of its store: damage drops it and the store answers by exact scan.
struct DamageCase {
  const char* name;
  const char* section;
  std::function<void(SectionBytes&)> damage;
  std::string error;  // empty: the load succeeds without the section's indexes
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class EmbeddingSectionDamage : public EmbeddingSections, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(EmbeddingSectionDamage, IsRefusedOrDropped) {
  const DamageCase& c = GetParam();
  auto graph = embedded_graph(true, true);
  const Bytes file = testing::with_section_payload(saved_bytes(graph), c.section, c.damage);
  ASSERT_FALSE(file.empty());
  auto loaded = load_bytes(file);
  if (!c.error.empty()) {
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(loaded.error().message, c.error);
    return;
  }
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  // Only the index cases get this far. The damaged section tells which half of the stores must
  // have lost its index; the other half must keep its own, so damage to one section doesn't
  // spread.
  const bool relationships = std::string(c.section) == "edge_vector_index";
  const embeddings::EmbeddingStores& loaded_stores = *dir_graph::graph_embedding_stores(*(*loaded));
  const StoreMap& stores = relationships ? loaded_stores.relationships : loaded_stores.nodes;
  const StoreMap& others = relationships ? loaded_stores.nodes : loaded_stores.relationships;
  for (const auto& [key, store] : stores) EXPECT_FALSE(store.has_index()) << key.first;
  for (const auto& [key, store] : others) EXPECT_TRUE(store.has_index()) << key.first;
  const StoreMap& saved = relationships ? dir_graph::graph_embedding_stores(*graph)->relationships : dir_graph::graph_embedding_stores(*graph)->nodes;
  // The first line of a picture names the index state, which differs once the index is dropped, so
  // it is cut off. Ids, vectors and hashes after it must match the saved ones. This works as each
  // map holds one store; a second would have its own heading further down.
  EXPECT_EQ(store_picture(stores).substr(store_picture(stores).find('\n')),
            store_picture(saved).substr(store_picture(saved).find('\n')));
}

// The offset of the first vector byte of the first store: after the store count, type, name, dimension and
// the byte length of the vector data (one byte each while they are short).
std::size_t first_float(const SectionBytes& payload) {
  // For the Doc.text_emb store: the count ends at 1, "Doc" takes 4 bytes to 5, "text_emb" takes 9
  // to 14, and the dimension ends at 15. The vector data is 400 * 16 * 4 = 25600 bytes, a length
  // that needs three bytes of seven bits each, so the floats start at 18.
  std::size_t at = 1;
  for (int text = 0; text < 2; ++text) at += 1 + payload[at];
  at += 1;  // dimension
  while (payload[at] & 0x80) ++at;
  return at + 1;
}

void set_float(SectionBytes& payload, std::size_t index, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // The low byte goes first. The index counts floats over the whole store, not within one vector.
  // first_float can be asked again for each byte because the writes fall after the header it
  // reads.
  for (int b = 0; b < 4; ++b) payload[first_float(payload) + 4 * index + b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

// Index kDimension + 2 = 18 is the third coordinate of the second vector, and the message counts
// in the same way. Damaged stores expect a text; damaged indexes an empty one, meaning that the
// load goes on.
INSTANTIATE_TEST_SUITE_P(
    Sections, EmbeddingSectionDamage,
    ::testing::Values(
        DamageCase{"NodeStoreNaN", "embeddings",
                   [](SectionBytes& p) { set_float(p, kDimension + 2, std::numeric_limits<float>::quiet_NaN()); },
                   "store 'Doc.text_emb' is invalid: vector coordinate 18 must be finite (got NaN)"},
        DamageCase{"NodeStoreTrailingBytes", "embeddings", [](SectionBytes& p) { p.push_back(0); },
                   "binary deserialization failed: postcard-v1 decode failed: trailing bytes after the last store"},
        DamageCase{"NodeStoreCut", "embeddings", [](SectionBytes& p) { p.resize(p.size() / 2); },
                   "binary deserialization failed: postcard-v1 decode failed: unexpected end of input"},
        DamageCase{"RelationshipStoreInfinity", "edge_embeddings",
                   [](SectionBytes& p) { set_float(p, 0, std::numeric_limits<float>::infinity()); },
                   "edge_embeddings store 'CITES.why_emb' is invalid: vector coordinate 0 must be finite (got inf)"},
        DamageCase{"NodeIndexCut", "vector_index", [](SectionBytes& p) { p.resize(p.size() - 3); }, ""},
        DamageCase{"NodeIndexTrailingBytes", "vector_index", [](SectionBytes& p) { p.push_back(1); }, ""},
        DamageCase{"RelationshipIndexCut", "edge_vector_index", [](SectionBytes& p) { p.resize(p.size() / 3); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Slots are meaningful only against the graph they were saved with: a vector whose entity is gone from the
// file's graph is refused rather than attached to whatever takes that slot next.
TEST_F(EmbeddingSections, VectorsOfEntitiesNotInTheGraphAreRefused) {
  {
    auto graph = embedded_graph(true, false);
    EmbeddingStore& store = dir_graph::graph_embedding_stores_mut(*graph).nodes.at({"Doc", "text_emb"});
    // Copied out first, since the delete takes the vector from the store.
    const std::vector<float> vector(store.vector_of(7)->begin(), store.vector_of(7)->end());
    dir_graph::delete_with_index_upkeep(*graph, {7});
    ASSERT_FALSE(store.slot_of(7).has_value());
    // A vector left behind by a writer that bypassed the upkeep.
    ASSERT_TRUE(store.set_embedding(7, vector).has_value());
    auto loaded = save_and_load(graph);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message, "store 'Doc.text_emb' is invalid: node 7 is not live");
  }
  {
    auto graph = embedded_graph(false, true);
    // Removing the edge straight from the storage skips the embedding upkeep, so the vector of
    // slot 5 stays behind without its relationship.
    ASSERT_TRUE(storage::storage_remove_edge(graph_backend_for_write(*graph), 5));
    auto loaded = save_and_load(graph);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message, "edge_embeddings store 'CITES.why_emb' is invalid: relationship slot 5 is not live");
  }
}

// A bit flip anywhere in a file with embeddings is caught by the checksums before any store is built.
TEST_F(EmbeddingSections, EveryByteOfTheEmbeddingSectionsIsGuarded) {
  // Unlike in the damage tests, the payload changes here without its checksum, so even a flip in
  // an index section must fail the load rather than drop the index.
  auto graph = embedded_graph(true, true);
  const Bytes saved = saved_bytes(graph);
  auto checked = check_head_and_metadata(saved, "v8");
  ASSERT_TRUE(checked.has_value());
  std::uint64_t optional_bytes = 0;
  for (auto size : metadata::kOptionalSectionSizes) optional_bytes += checked->metadata.*size;
  ASSERT_GT(optional_bytes, 0u);
  // Starts where the optional sections begin, taking them as the tail of the file. Every seventh
  // byte is tried, each in a fresh copy, so that a refusal comes from that one flipped bit.
  for (std::size_t at = saved.size() - optional_bytes; at < saved.size(); at += 7) {
    Bytes flipped = saved;
    flipped[at] ^= 0x10;
    EXPECT_FALSE(load_bytes(flipped).has_value()) << "a flip at byte " << at << " loaded";
  }
}

}  // namespace
}  // namespace tessel::graph::io
