/*
 * Saves embedding stores and their indexes to two byte payloads and loads them back, checking that
 * a good payload gives the same answers and a damaged one is refused or stays within bounds.
 * Loading runs in stages: the store payload is decoded, its node ids are checked against a probe
 * of the graph, and the index payload is then restored into the loaded stores. The tests share one
 * pair of sample stores and break one stage at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embedding_test_support.hpp"
#include "graph/embeddings/embedding_payload.hpp"

namespace tessel::graph::embeddings {
namespace {

using testing::clustered_vectors;

constexpr std::size_t kDim = 8;

// Two node stores of type Doc: an indexed cosine store of 400 vectors with one pending overwrite and a source
// hash, and a small euclidean store without an index.
StoreMap sample_stores() {
  StoreMap stores;
  const std::vector<float> data = clustered_vectors(400, kDim, 6, 31);
  EmbeddingStore summary = EmbeddingStore::with_metric(kDim, "cosine");
  // Ids run downward while slots run upward: slot 0 holds node 1000 and slot 399 holds node 601.
  // Row i of the flat data starts at float i * 8.
  for (std::uint64_t i = 0; i < 400; ++i) summary.set_embedding(1000 - i, std::span(data).subspan(i * kDim, kDim));
  summary.set_source_hash(1000, 0xfeed);
  summary.set_model("trigram-8");
  EXPECT_TRUE(build_store_hnsw_index(summary, VectorMetric::Cosine, HnswParams{}, store_index_seed(summary), 1));
  summary.tracker().set_auto_refresh_limit(50);
  // Node 999 sits in slot 1 and is overwritten with row 0 after the build. The index already
  // covers that slot, so it becomes stale with one dirty slot, and the payload has pending work to
  // carry.
  summary.set_embedding(999, std::span(data).first(kDim));
  stores.emplace(StoreKey{"Doc", "summary_emb"}, std::move(summary));
  EmbeddingStore title = EmbeddingStore::with_metric(2, "euclidean");
  title.set_embedding(3, std::vector<float>{1, 2});
  title.set_embedding(1, std::vector<float>{-1, 0.5f});
  stores.emplace(StoreKey{"Doc", "title_emb"}, std::move(title));
  return stores;
}

// Stands in for the graph at load time: ids 0 to 1000 are live and have type Doc, which just
// includes the highest id in the sample stores.
EntityProbe docs_probe() {
  EntityProbe probe;
  probe.live = [](std::uint32_t node) { return node <= 1000; };
  probe.type_name = [](std::uint32_t) { return std::string("Doc"); };
  return probe;
}

// Saves stores and indexes and loads them back as a graph load does.
std::expected<StoreMap, std::string> round_trip(const StoreMap& stores) {
  const auto store_bytes = encode_store_payload(stores);
  const auto index_bytes = encode_index_payload(stores);
  auto decoded = decode_store_payload(store_bytes);
  if (!decoded) return std::unexpected(decoded.error());
  auto loaded = load_node_embedding_stores(*decoded, docs_probe());
  if (!loaded) return std::unexpected(loaded.error());
  // The index comes last because it is checked against the slots of the store it belongs to, so
  // the loaded stores must exist first. An error at any stage ends the trip with that stage's
  // message.
  if (auto restored = restore_index_payload(index_bytes, *loaded); !restored) return std::unexpected(restored.error());
  return loaded;
}

TEST(EmbeddingPayloadTest, StoresAndIndexesSurviveSaveAndLoadWithTheSameAnswers) {
  StoreMap stores = sample_stores();
  auto loaded = round_trip(stores);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->size(), 2u);
  EmbeddingStore& before = stores.at({"Doc", "summary_emb"});
  EmbeddingStore& after = loaded->at({"Doc", "summary_emb"});
  EXPECT_EQ(std::vector<float>(after.data().begin(), after.data().end()),
            std::vector<float>(before.data().begin(), before.data().end()));
  EXPECT_EQ(std::vector<float>(after.norms().begin(), after.norms().end()),
            std::vector<float>(before.norms().begin(), before.norms().end()));
  // Index lists refer to slots, so loading must keep slot order. A loader that sorted by id would
  // move node 1000 from slot 0 to slot 399.
  EXPECT_EQ(after.slot_of(1000), before.slot_of(1000));
  EXPECT_EQ(after.source_hashes(), before.source_hashes());
  EXPECT_EQ(after.model(), "trigram-8");
  EXPECT_EQ(after.metric(), "cosine");
  // The pending overwrite must travel with the index. An index loaded as online would go on
  // answering for node 999 from its old position.
  EXPECT_EQ(after.index_state(), IndexState::Stale);
  EXPECT_EQ(after.tracker().snapshot().dirty, before.tracker().snapshot().dirty);
  EXPECT_EQ(after.tracker().auto_refresh_limit(), 50u);
  EXPECT_EQ(after.index_topology()->layers, before.index_topology()->layers);
  EXPECT_EQ(after.index_topology()->level_draws, before.index_topology()->level_draws);

  // Both catch up the same way and then answer every query alike.
  ASSERT_TRUE(before.read_hnsw(true));
  ASSERT_TRUE(after.read_hnsw(true));
  EXPECT_EQ(after.index_topology()->layers, before.index_topology()->layers);
  const std::vector<float> queries = clustered_vectors(20, kDim, 6, 32);
  for (std::size_t q = 0; q < 20; ++q) {
    const auto query = std::span(queries).subspan(q * kDim, kDim);
    const auto a = before.read_hnsw(false)->index().search(query, l2_norm(query), 5, std::nullopt, before.data(), before.norms());
    const auto b = after.read_hnsw(false)->index().search(query, l2_norm(query), 5, std::nullopt, after.data(), after.norms());
    EXPECT_EQ(a, b);
  }
  EXPECT_FALSE(loaded->at({"Doc", "title_emb"}).has_index());
  EXPECT_EQ(loaded->at({"Doc", "title_emb"}).metric(), "euclidean");
}

TEST(EmbeddingPayloadTest, EveryTruncationIsRefused) {
  const StoreMap stores = sample_stores();
  const auto store_bytes = encode_store_payload(stores);
  // The cuts begin with the empty payload and end one to seven bytes short of the full one, so the
  // complete payload is not among them.
  for (std::size_t cut = 0; cut < store_bytes.size(); cut += 7) {
    EXPECT_FALSE(decode_store_payload(std::span(store_bytes).first(cut))) << cut;
  }
  auto decoded = decode_store_payload(store_bytes);
  ASSERT_TRUE(decoded);
  auto loaded = load_node_embedding_stores(*decoded, docs_probe());
  ASSERT_TRUE(loaded);
  const auto index_bytes = encode_index_payload(stores);
  for (std::size_t cut = 0; cut < index_bytes.size(); cut += 5) {
    // A fresh copy for each cut, so that an index found below could only have come from this
    // refused payload. Refusal must leave the store without one, even when only a few bytes are
    // absent.
    StoreMap copy = *loaded;
    EXPECT_FALSE(restore_index_payload(std::span(index_bytes).first(cut), copy)) << cut;
    EXPECT_FALSE(copy.at({"Doc", "summary_emb"}).has_index()) << cut;
  }
}

TEST(EmbeddingPayloadTest, FlippedBytesAreRefusedOrDecodeToCheckedValues) {
  const StoreMap stores = sample_stores();
  auto decoded = decode_store_payload(encode_store_payload(stores));
  ASSERT_TRUE(decoded);
  const auto loaded = load_node_embedding_stores(*decoded, docs_probe());
  ASSERT_TRUE(loaded);
  const auto index_bytes = encode_index_payload(stores);
  for (std::size_t at = 0; at < index_bytes.size(); at += 3) {
    std::vector<std::uint8_t> damaged = index_bytes;
    // The mask flips four bits, so the byte always differs from the original.
    damaged[at] ^= 0x5a;
    StoreMap copy = *loaded;
    // Refusal is one accepted outcome. A flip may also produce another valid value, and then the
    // installed topology has to pass the checks below.
    if (!restore_index_payload(damaged, copy)) continue;
    // What a damaged payload may still install keeps the index within its slots.
    const auto topology = copy.at({"Doc", "summary_emb"}).index_topology();
    ASSERT_TRUE(topology);
    for (const auto& lists : topology->layers) {
      for (const auto& list : lists) {
        // Neighbours are slot numbers, so an entry at or above node_count would point at a slot
        // the index does not have.
        for (std::uint32_t n : list) EXPECT_LT(n, topology->node_count);
      }
    }
  }
}

TEST(EmbeddingPayloadTest, IndexesThatDoNotMatchTheirStoreAreRefused) {
  StoreMap stores = sample_stores();
  auto loaded = round_trip(stores);
  ASSERT_TRUE(loaded);
  StoreMap fewer = *loaded;
  // Same metric and dimension but no vectors, so the refusal can only come from the 400 indexed
  // slots facing an empty store.
  fewer.at({"Doc", "summary_emb"}) = EmbeddingStore::with_metric(kDim, "cosine");
  const auto restored = restore_index_payload(encode_index_payload(stores), fewer);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error(), "index of store 'Doc.summary_emb' is invalid: index topology cardinalities are inconsistent");
  StoreMap missing;
  EXPECT_EQ(restore_index_payload(encode_index_payload(stores), missing).error(),
            "index of store 'Doc.summary_emb' names no store");
}

TEST(EmbeddingPayloadTest, NodeStoresNamingDeadOrForeignNodesAreRefused) {
  StoreMap stores;
  EmbeddingStore store(2);
  store.set_embedding(2000, std::vector<float>{1, 1});
  stores.emplace(StoreKey{"Doc", "summary_emb"}, std::move(store));
  // Decoding succeeds although node 2000 does not exist, because it sees bytes and no graph. Ids
  // are judged only when loading asks the probe.
  auto decoded = decode_store_payload(encode_store_payload(stores));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(load_node_embedding_stores(*decoded, docs_probe()).error(),
            "store 'Doc.summary_emb' is invalid: node 2000 is not live");
  // This probe calls node 2000 live, so only the type can fail; with the first probe the type
  // matched and only liveness failed.
  EntityProbe other = docs_probe();
  other.live = [](std::uint32_t) { return true; };
  other.type_name = [](std::uint32_t) { return std::string("Note"); };
  EXPECT_EQ(load_node_embedding_stores(*decoded, other).error(),
            "store 'Doc.summary_emb' is invalid: node 2000 has type 'Note', expected 'Doc'");
  // Decoding accepts a payload that holds no stores, while loading insists on at least one.
  EXPECT_EQ(decode_store_payload(std::vector<std::uint8_t>{0})->size(), 0u);
  EXPECT_EQ(load_node_embedding_stores({}, docs_probe()).error(), "required payload contains no stores");
}

}  // namespace
}  // namespace tessel::graph::embeddings
