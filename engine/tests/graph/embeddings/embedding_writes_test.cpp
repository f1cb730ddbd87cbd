/*
 * Checks how relationship and node embeddings get into a store: batches written by
 * set_embeddings_checked and decoded sections turned into stores by
 * load_relationship_embedding_stores, plus the store-name suffix rules and the missing-store
 * messages. Both refusal suites are table-driven, and each case compares the whole error text, so
 * a reworded message breaks them. The graph is faked with small callbacks, knows_checks for writes
 * and cites_probe for loads, whose slot numbers decide which entries count as live. Table entries
 * and test bodies rely on those numbers, so a change to a fake must be carried into the cases
 * below it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graph/embeddings/embedding_stores.hpp"
#include "graph/embeddings/embedding_writes.hpp"

namespace tessel::graph::embeddings {
namespace {

// Relationship slots 0..9 are live KNOWS relationships between Person nodes; slot 5 was deleted.
EntityChecks knows_checks() {
  EntityChecks checks;
  // Returning nullopt accepts the slot; a returned string refuses it and reaches the caller
  // unchanged as the batch's error, as the "deleted" case shows for slot 5.
  checks.check = [](std::uint64_t id) -> std::optional<std::string> {
    if (id == 5 || id >= 10) return "Relationship slot " + std::to_string(id) + " is not live";
    return std::nullopt;
  };
  // The slot id is put in as the start node's id, so a message containing this label proves which
  // entry was named: slot 3 gives "(Person id=3)-[:KNOWS]->(Person id=2)".
  checks.label = [](std::uint64_t id) { return "(Person id=" + std::to_string(id) + ")-[:KNOWS]->(Person id=2)"; };
  return checks;
}

// existing_store chooses the starting state: false begins with no store at all, true with a
// euclidean store of dimension 4 that holds slot 1. An unset metric means the batch names none.
struct RefusedBatch {
  std::string name;
  bool existing_store;
  std::vector<VectorEntry> entries;
  std::optional<std::string> metric;
  std::string message;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes, so it must stay in the same namespace as the struct.
void PrintTo(const RefusedBatch& c, std::ostream* os) { *os << c.name; }

class RefusedBatchTest : public ::testing::TestWithParam<RefusedBatch> {};

TEST_P(RefusedBatchTest, RefusesWithItsMessageAndWritesNothing) {
  const RefusedBatch& c = GetParam();
  std::optional<EmbeddingStore> store;
  if (c.existing_store) {
    // Every part that a refused batch might disturb gets a recognisable value: the vector, the
    // source hash and the model. The hash and model are set after the vector, since a vector write
    // can clear them.
    store = EmbeddingStore::with_metric(4, "euclidean");
    store->set_embedding(1, std::vector<float>{1, 2, 3, 4});
    store->set_source_hash(1, 77);
    store->set_model("model-a");
  }
  // The metric is rewrapped because the parameter is an optional string_view; the view points into
  // the test parameter, which outlives the call. The limit of 3 is what the four-entry
  // "over_the_ceiling" case exceeds.
  const auto result = set_embeddings_checked(store, EntityKind::Relationship, c.entries,
                                             c.metric ? std::optional<std::string_view>(*c.metric) : std::nullopt,
                                             "entries", knows_checks(), EmbeddingWriteLimits{3});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), c.message);
  if (!c.existing_store) {
    // A refused first batch must leave the optional empty, not holding a new store without
    // vectors.
    EXPECT_FALSE(store);
    return;
  }
  ASSERT_TRUE(store);
  // One slot proves that nothing was written before the failure was found. In the "dimension" case
  // slots 0 and 3 are valid and come before the bad third entry, so writing entry by entry would
  // leave three slots here.
  EXPECT_EQ(store->slot_count(), 1u);
  EXPECT_EQ(std::vector<float>(store->vector_of(1)->begin(), store->vector_of(1)->end()), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(store->source_hashes().at(1), 77u);
  EXPECT_EQ(store->model(), "model-a");
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Positions in the messages count from zero: entries[2] is the third entry and coordinate 1 the
// second float. The "wide_id" value is 4294967298, whose low 32 bits are 2, a live slot, so
// narrowing the id before checking it would accept the batch. Metric names are case-sensitive,
// hence the refusal of "Cosine".
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedBatchTest,
    ::testing::Values(
        RefusedBatch{"unknown_metric", false, {{1, {1}}}, "Cosine",
                     "Unknown distance metric 'Cosine'. Use cosine, dot_product, euclidean, or poincare."},
        RefusedBatch{"over_the_ceiling", false, {{1, {1}}, {2, {1}}, {3, {1}}, {4, {1}}}, std::nullopt,
                     "the batch holds 4 embeddings, more than max_entries (3); split it or raise max_entries"},
        RefusedBatch{"empty_vector", false, {{1, {}}}, std::nullopt, "Embedding vectors must not be empty"},
        RefusedBatch{"metric_differs", true, {{2, {1, 1, 1, 1}}}, "cosine",
                     "Store metric is 'euclidean', but this batch requested 'cosine'"},
        RefusedBatch{"repeated_slot", true, {{2, {1, 1, 1, 1}}, {2, {1, 1, 1, 1}}}, std::nullopt,
                     "Relationship slot 2 appears more than once in the batch"},
        RefusedBatch{"wide_id", true, {{(std::uint64_t{1} << 32) | 2, {1, 1, 1, 1}}}, std::nullopt,
                     "Relationship slot 4294967298 does not fit a 32-bit relationship index"},
        RefusedBatch{"deleted", true, {{2, {1, 1, 1, 1}}, {5, {1, 1, 1, 1}}}, std::nullopt,
                     "Relationship slot 5 is not live"},
        RefusedBatch{"dimension", true, {{0, {1, 1, 1, 1}}, {3, {1, 1, 1, 1}}, {1, {1, 2, 3}}}, std::nullopt,
                     "Embedding for relationship (Person id=1)-[:KNOWS]->(Person id=2) (entries[2]) has dimension 3, "
                     "expected 4"},
        RefusedBatch{"nan", true, {{2, {1, kNan, 1, 1}}}, std::nullopt,
                     "Invalid embedding for relationship (Person id=2)-[:KNOWS]->(Person id=2) (entries[0]): vector "
                     "coordinate 1 must be finite (got NaN)"},
        RefusedBatch{"infinity_later_entry", true, {{2, {1, 1, 1, 1}}, {3, {1, 1, 1, -kInf}}}, std::nullopt,
                     "Invalid embedding for relationship (Person id=3)-[:KNOWS]->(Person id=2) (entries[1]): vector "
                     "coordinate 3 must be finite (got -inf)"}),
    [](const auto& info) { return info.param.name; });

// The steps share one store and build on each other, so their order matters. The counts differ in
// meaning: stored is the number of vectors in the store after the call, while changed counts only
// those this batch wrote.
TEST(SetEmbeddingsTest, CreatesUpsertsAndSkipsUnchangedVectors) {
  std::optional<EmbeddingStore> store;
  const std::vector<VectorEntry> first{{1, {1, 0}}, {2, {0, 1}}};
  auto created = set_embeddings_checked(store, EntityKind::Relationship, first, "euclidean", "entries", knows_checks());
  ASSERT_TRUE(created);
  EXPECT_EQ(created->stored, 2u);
  EXPECT_EQ(created->changed, 2u);
  EXPECT_TRUE(created->created);
  EXPECT_EQ(store->metric(), "euclidean");

  // Naming no metric keeps the store's own. Both vectors equal the stored ones, so none is
  // written.
  auto again = set_embeddings_checked(store, EntityKind::Relationship, first, std::nullopt, "entries", knows_checks());
  EXPECT_EQ(again->changed, 0u);
  EXPECT_FALSE(again->created);

  // A vector equal to a generated one is rewritten, so it stops counting as generated.
  store->set_source_hash(1, 5);
  store->set_model("m");
  const std::vector<VectorEntry> upsert{{1, {1, 0}}, {3, {2, 2}}};
  auto written = set_embeddings_checked(store, EntityKind::Relationship, upsert, std::nullopt, "entries", knows_checks());
  // Slot 3 is new, and slot 1 counts although its vector is the same, because it carried a source
  // hash. The store then holds slots 1, 2 and 3, so stored is 3 for a batch of two.
  EXPECT_EQ(written->changed, 2u);
  EXPECT_EQ(written->stored, 3u);
  EXPECT_FALSE(store->source_hashes().contains(1));
  EXPECT_EQ(store->model(), std::nullopt);

  // An empty batch succeeds before its metric name is looked at, so "bogus" is not refused. It
  // reports zeros, not the figures of the store that already exists.
  auto empty = set_embeddings_checked(store, EntityKind::Relationship, {}, "bogus", "entries", knows_checks());
  EXPECT_EQ(empty->stored, 0u);
  EXPECT_EQ(empty->dimension, 0u);
}

// Adopting a metric does not depend on writing a vector: the only entry equals the stored one,
// changed stays 0, and the store still takes "cosine".
TEST(SetEmbeddingsTest, AStoreWithoutMetricAdoptsTheFirstOneNamed) {
  std::optional<EmbeddingStore> store = EmbeddingStore(2);
  store->set_embedding(1, std::vector<float>{1, 0});
  const std::vector<VectorEntry> same{{1, {1, 0}}};
  auto adopted = set_embeddings_checked(store, EntityKind::Node, same, "cosine", "entries", knows_checks());
  EXPECT_EQ(adopted->changed, 0u);
  EXPECT_EQ(store->metric(), "cosine");
}

TEST(StoreNameTest, SuffixRules) {
  EXPECT_EQ(embedding_store_name("summary"), "summary_emb");
  EXPECT_EQ(strip_emb_suffix("summary_emb"), "summary");
  // The suffix alone gives nullopt, not an empty name, because no text column is left in front of
  // it.
  EXPECT_EQ(strip_emb_suffix("_emb"), std::nullopt);
  EXPECT_EQ(strip_emb_suffix("summary"), std::nullopt);
}

// Only the key matters to the messages, so the store holds no vectors. The other map stays empty,
// which lets a test show that node and relationship stores are looked up separately.
EmbeddingStores stores_with(std::string_view type, std::string_view name, bool relationship) {
  EmbeddingStores stores;
  (relationship ? stores.relationships : stores.nodes).emplace(StoreKey{type, name}, EmbeddingStore(2));
  return stores;
}

TEST(MissingStoreMessageTest, NamesTheStoreTheTypeAndTheCallMeant) {
  const EmbeddingStores doc = stores_with("Doc", "summary_emb", false);
  EXPECT_EQ(missing_node_embedding_message(doc, "summary", "Doc"),
            "embedding(): no embedding 'summary' found for node type 'Doc'. Did you mean 'summary_emb'? embedding() "
            "takes the embedding store name, as vector_score() does.");
  // No hint follows, as the Doc type has no store whose name is 'title_emb' plus the suffix.
  EXPECT_EQ(missing_node_embedding_message(doc, "title_emb", "Doc"),
            "embedding(): no embedding 'title_emb' found for node type 'Doc'");
  // The relationship map is its own: a node store of the same names gives no hint for relationships.
  EXPECT_EQ(relationship_missing_embedding_error(doc, "Doc", std::nullopt, "summary"),
            "vector_score(): no embedding 'summary' found for relationship type 'Doc'");

  const EmbeddingStores cites = stores_with("CITES", "summary_emb", true);
  // The third argument selects the wording: nullopt reports a vector_score() call that gave a
  // store name, while a property name reports a text_score() call.
  EXPECT_EQ(relationship_missing_embedding_error(cites, "CITES", std::nullopt, "summary"),
            "vector_score(): no embedding 'summary' found for relationship type 'CITES'. Did you mean 'summary_emb'? "
            "vector_score() takes the embedding store name; text_score(r, 'summary', <query text>) takes the text "
            "column.");
  // Here the caller gave the store name where the text column belongs, so the name looked up
  // carries the suffix twice. Stripping one suffix from the property gives the column to suggest.
  EXPECT_EQ(relationship_missing_embedding_error(cites, "CITES", "summary_emb", "summary_emb_emb"),
            "text_score(): no embedding for property 'summary_emb' on relationship type 'CITES'. 'summary_emb' is the "
            "embedding store of 'summary'. Did you mean 'summary'? text_score(r, 'summary', <query text>) takes the "
            "text column.");
  EXPECT_EQ(relationship_missing_embedding_error(EmbeddingStores{}, "CITES", "summary", "summary_emb"),
            "text_score(): no embedding for property 'summary' on relationship type 'CITES'. Embed it first with "
            "MATCH ()-[r:CITES]->() WITH collect(r) AS rs CALL db.relationship_embeddings.embed({type: 'CITES', "
            "text_column: 'summary', relationships: rs}).");
}

// Slots 0..9 are CITES relationships between live nodes, slot 8 is of type KNOWS, slot 9 has a deleted target.
EntityProbe cites_probe() {
  EntityProbe probe;
  probe.live = [](std::uint32_t slot) { return slot < 10; };
  probe.type_name = [](std::uint32_t slot) { return std::string(slot == 8 ? "KNOWS" : "CITES"); };
  // Targets are the slot number plus 100, so slot 9 points at node 109, the one node that
  // node_live rejects.
  probe.endpoints = [](std::uint32_t slot) { return std::optional(std::pair<std::uint32_t, std::uint32_t>{slot, slot + 100}); };
  probe.node_live = [](std::uint32_t node) { return node != 109; };
  return probe;
}

DecodedStore decoded(std::vector<std::uint64_t> slots, std::size_t dimension = 3) {
  DecodedStore d;
  d.type = "CITES";
  d.name = "context_emb";
  d.dimension = dimension;
  d.slot_ids = std::move(slots);
  // The float count matches slots times dimension, so a case breaks only the rule it changes. With
  // dimension 0 the data is empty and still matches, leaving the zero dimension as the sole fault.
  d.data.assign(d.slot_ids.size() * dimension, 0.5f);
  return d;
}

struct LoadCase {
  std::string name;
  std::vector<DecodedStore> stores;
  std::string message;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadRefusalTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadRefusalTest, RefusesTheWholeSection) {
  const auto loaded = load_relationship_embedding_stores(GetParam().stores, cites_probe());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), GetParam().message);
}

std::vector<DecodedStore> one(DecodedStore d) { return {std::move(d)}; }
DecodedStore with_name(DecodedStore d, std::string name) {
  d.name = std::move(name);
  return d;
}
DecodedStore with_extra_float(DecodedStore d) {
  d.data.push_back(1.0f);
  return d;
}
// position indexes the flat buffer of all vectors, not one slot's vector.
DecodedStore with_value(DecodedStore d, std::size_t position, float value) {
  d.data[position] = value;
  return d;
}
DecodedStore with_hash(DecodedStore d, std::uint64_t id) {
  d.text_hashes.push_back({id, 1});
  return d;
}

// With three slots of dimension 3, position 7 is the second float of the third vector, yet the
// message says coordinate 7: loading counts across the whole buffer, unlike batch writes. The wide
// slot 4294967299 would narrow to 3, a live slot. In "second_store_invalid" the first store is
// valid, and the load still returns an error.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LoadRefusalTest,
    ::testing::Values(
        LoadCase{"empty_section", {}, "required payload contains no stores"},
        LoadCase{"repeated_slot", one(decoded({7, 7})),
                 "store 'CITES.context_emb' is invalid: relationship slot 7 appears more than once"},
        LoadCase{"not_canonical", one(with_name(decoded({1}), "context")),
                 "store 'CITES.context' is invalid: embedding property 'context' is not a canonical *_emb store name"},
        LoadCase{"zero_dimension", one(decoded({1}, 0)), "store 'CITES.context_emb' is invalid: embedding dimension is zero"},
        LoadCase{"extra_float", one(with_extra_float(decoded({1, 2}))),
                 "store 'CITES.context_emb' is invalid: embedding data cardinality does not match its slot count"},
        LoadCase{"infinite", one(with_value(decoded({1, 2, 3}), 7, std::numeric_limits<float>::infinity())),
                 "store 'CITES.context_emb' is invalid: vector coordinate 7 must be finite (got inf)"},
        LoadCase{"hash_without_vector", one(with_hash(decoded({1}), 4)),
                 "store 'CITES.context_emb' is invalid: source hash names absent relationship slot 4"},
        LoadCase{"wide_slot", one(decoded({(std::uint64_t{1} << 32) | 3})),
                 "store 'CITES.context_emb' is invalid: relationship slot 4294967299 does not fit a 32-bit relationship "
                 "slot"},
        LoadCase{"not_live", one(decoded({1, 12})), "store 'CITES.context_emb' is invalid: relationship slot 12 is not live"},
        LoadCase{"other_type", one(decoded({8})),
                 "store 'CITES.context_emb' is invalid: relationship slot 8 has type 'KNOWS', expected 'CITES'"},
        LoadCase{"dead_endpoint", one(decoded({9})),
                 "store 'CITES.context_emb' is invalid: relationship slot 9 has a dead endpoint"},
        LoadCase{"second_store_invalid", {decoded({1}), with_name(decoded({2}), "x")},
                 "store 'CITES.x' is invalid: embedding property 'x' is not a canonical *_emb store name"}),
    [](const auto& info) { return info.param.name; });

TEST(LoadRelationshipStoresTest, BuildsStoresWithNormsMapsAndHashes) {
  DecodedStore d = decoded({3, 1});
  // Rows follow the order of slot_ids, not slot number: 3, 4, 0 belongs to slot 3 with norm 5, and
  // 0, 0, 2 to slot 1 with norm 2. Listing slot 3 first exposes a loader that assumes ascending
  // slots.
  d.data = {3, 4, 0, 0, 0, 2};
  d.text_hashes = {{1, 42}};
  d.metric = "dot_product";
  const auto loaded = load_relationship_embedding_stores(one(d), cites_probe());
  ASSERT_TRUE(loaded);
  const EmbeddingStore& store = loaded->at(StoreKey{"CITES", "context_emb"});
  EXPECT_EQ(store.vector_and_norm(3)->second, 5.0f);
  EXPECT_EQ(store.vector_and_norm(1)->second, 2.0f);
  EXPECT_EQ(store.source_hashes().at(1), 42u);
  EXPECT_EQ(store.metric(), "dot_product");
  EXPECT_EQ(store.validate(), std::nullopt);
  // Loading restores vectors, norms and hashes but builds no index.
  EXPECT_FALSE(store.has_index());
}

}  // namespace
}  // namespace tessel::graph::embeddings
