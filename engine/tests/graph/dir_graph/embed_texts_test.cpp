/*
 * Runs embed_texts over a small graph built with Cypher, using a fake model whose vectors can be
 * predicted from the text. Each test compares three things: the counts in the result, the batches
 * and load calls the fake noted, and the store found afterwards under "body_emb". Later passes on
 * one graph depend on what the first pass stored, so the order of embedding, editing and embedding
 * again matters. Node indexes are written as literals and follow the creation order in docs_graph.
 */
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/embed_texts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/embeddings/embedding_writes.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

// Vectors of a text column computed over every node of a type by the host's embedder: which nodes go to the
// model under each mode, the store the pass installs, every answer of a faulty model refused with nothing
// installed, and the checks that run before the model is asked.
namespace tessel::graph::dir_graph {
namespace {

using embeddings::EmbedMode;

constexpr std::size_t kDimension = 4;

// A model whose vector of a text is its length and its first bytes; it notes each call, and a fault can be
// switched on.
class RecordingEmbedder final : public embeddings::TextEmbedder {
 public:
  // OneVectorShort, NaNAtFive and ShortVector spoil an otherwise good answer, while Raises and
  // FailsToLoad return an error in place of one. The spoiling faults touch the first or last
  // vector, so they need a batch with at least one text.
  enum class Fault { None, OneVectorShort, NaNAtFive, ShortVector, Raises, FailsToLoad };

  explicit RecordingEmbedder(std::optional<std::string> name = "model-a", Fault fault = Fault::None,
                             std::size_t dimension = kDimension)
      : name_(std::move(name)), fault_(fault), dimension_(dimension) {}

  std::expected<void, std::string> load() override {
    // A failed load returns before the count goes up, so comparing releases with loads also holds
    // here, as 0 and 0.
    if (fault_ == Fault::FailsToLoad) return std::unexpected("model files are missing");
    ++loads;
    return {};
  }
  std::size_t dimension() const override { return dimension_; }
  std::expected<std::vector<std::vector<float>>, std::string> embed(std::span<const std::string> texts) override {
    // The batch is noted before any fault applies, so an empty list proves that the model was
    // never asked, not merely that it failed.
    batches.emplace_back(texts.begin(), texts.end());
    if (fault_ == Fault::Raises) return std::unexpected("model offline");
    std::vector<std::vector<float>> out;
    for (const std::string& text : texts) out.push_back(vector_of(text, dimension_));
    if (fault_ == Fault::OneVectorShort) out.pop_back();
    // Coordinate 5 exists only from dimension 6 upwards; with the default of 4 this fault would do
    // nothing, which is why its case asks for 8.
    if (fault_ == Fault::NaNAtFive && dimension_ > 5) out.front()[5] = std::numeric_limits<float>::quiet_NaN();
    if (fault_ == Fault::ShortVector) out.back().pop_back();
    return out;
  }
  void release() override { ++releases; }
  std::optional<std::string> model_name() const override { return name_; }

  // The tests call this too, to work out the vector they expect. With dimension 4, "alpha" gives
  // {5, 97, 108, 112}: the length, then the codes of 'a', 'l' and 'p'.
  static std::vector<float> vector_of(const std::string& text, std::size_t dimension) {
    std::vector<float> out(dimension, 0.0f);
    if (dimension == 0) return out;
    out[0] = static_cast<float>(text.size());
    // Byte d - 1 lands in coordinate d, and coordinates past the end of the text stay 0, so "ab"
    // in dimension 4 gives {2, 97, 98, 0}.
    for (std::size_t d = 1; d < dimension; ++d) out[d] = d <= text.size() ? static_cast<float>(text[d - 1]) : 0.0f;
    return out;
  }

  std::vector<std::vector<std::string>> batches;
  int loads = 0;
  int releases = 0;

 private:
  std::optional<std::string> name_;
  Fault fault_;
  std::size_t dimension_;
};

// Nodes 0, 1 and 2 are the Doc nodes with usable text. Node 3 has an integer body and node 4 an
// empty one, so neither can be embedded, and node 5 has text but belongs to another type.
SharedGraph docs_graph() {
  auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  const auto created = languages::cypher::write::execute_mut(
      *graph,
      "CREATE (:Doc {id: 'a', body: 'alpha'}), (:Doc {id: 'b', body: 'beta'}), (:Doc {id: 'c', body: 'gamma'}), "
      "(:Doc {id: 'n', body: 7}), (:Doc {id: 'e', body: ''}), (:Other {id: 'o', body: 'other'})",
      {});
  EXPECT_TRUE(created.has_value());
  return graph;
}

void run_write(DirGraph& graph, const std::string& statement) {
  ASSERT_TRUE(languages::cypher::write::execute_mut(graph, statement, {}).has_value()) << statement;
}

// Null means either that the graph has no stores at all or that none is kept for the body column
// of Doc; the tests read both as nothing installed. The pointer is borrowed from the graph.
const embeddings::EmbeddingStore* body_store(const DirGraph& graph) {
  return DirGraphBuilder::embeddings(graph).stores
             ? DirGraphBuilder::embeddings(graph).stores->node_store("Doc", "body_emb")
             : nullptr;
}

std::vector<std::string> all_texts(const RecordingEmbedder& embedder) {
  std::vector<std::string> out;
  for (const auto& batch : embedder.batches) out.insert(out.end(), batch.begin(), batch.end());
  return out;
}

// The store must exist, since its pointer is used unchecked. A node without a vector gives an
// empty result, which can't equal an expected vector of dimension 4.
std::vector<float> stored_vector(const DirGraph& graph, NodeIndex node) {
  const auto vector = body_store(graph)->vector_of(node);
  return vector ? std::vector<float>(vector->begin(), vector->end()) : std::vector<float>{};
}

TEST(EmbedTexts, EmbedsEveryNodeWithTextInBatchesAndRecordsTheModelAndTextHashes) {
  SharedGraph graph = docs_graph();
  RecordingEmbedder embedder;
  auto result = embed_texts(graph, "Doc", "body", EmbedMode::Changed, embedder, {.batch_size = 2});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->embedded, 3u);
  EXPECT_EQ(result->no_text, 2u);  // an integer and the empty text
  EXPECT_EQ(result->skipped, 0u);
  EXPECT_EQ(result->dimension, kDimension);
  // Three texts in batches of two make one full batch and a last one of a single text, all under
  // one load and one release.
  ASSERT_EQ(embedder.batches.size(), 2u);
  EXPECT_EQ(embedder.batches[0].size(), 2u);
  EXPECT_EQ(embedder.batches[1].size(), 1u);
  EXPECT_EQ(embedder.loads, 1);
  EXPECT_EQ(embedder.releases, 1);
  const auto* store = body_store(*graph);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->slot_count(), 3u);
  EXPECT_EQ(store->model(), "model-a");
  // No metric was requested, so none is recorded. A later request for another metric is still
  // refused as if the store were 'cosine', as the refusal test below shows.
  EXPECT_FALSE(store->metric().has_value());
  // Each node's vector is the one the model made of that node's own text, with that text's hash.
  const std::vector<std::string> texts{"alpha", "beta", "gamma"};
  for (NodeIndex node = 0; node < 3; ++node) {
    EXPECT_EQ(stored_vector(*graph, node), RecordingEmbedder::vector_of(texts[node], kDimension)) << node;
    EXPECT_EQ(store->source_hashes().at(node), embeddings::text_source_hash(texts[node]));
  }
  // Node 5 has a text in a column of the same name, but the pass stays within the type it was
  // given.
  EXPECT_EQ(DirGraphBuilder::embeddings(*graph).stores->node_store("Other", "body_emb"), nullptr);
}

TEST(EmbedTexts, ChangedModeSendsOnlyEditedTextsAndLeavesTheModelUnloadedWhenNothingChanged) {
  SharedGraph graph = docs_graph();
  RecordingEmbedder first;
  ASSERT_TRUE(embed_texts(graph, "Doc", "body", EmbedMode::Changed, first).has_value());

  RecordingEmbedder again;
  // All three text hashes match those the first pass stored, so there is no work. The dimension is
  // still reported although the model is never loaded.
  auto unchanged = embed_texts(graph, "Doc", "body", EmbedMode::Changed, again);
  ASSERT_TRUE(unchanged.has_value()) << unchanged.error();
  EXPECT_EQ(unchanged->embedded, 0u);
  EXPECT_EQ(unchanged->skipped, 3u);
  EXPECT_EQ(unchanged->dimension, kDimension);
  EXPECT_EQ(again.loads, 0);
  EXPECT_TRUE(again.batches.empty());

  run_write(*graph, "MATCH (d:Doc {id: 'b'}) SET d.body = 'bravo'");
  RecordingEmbedder edited;
  auto changed = embed_texts(graph, "Doc", "body", EmbedMode::Changed, edited);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(changed->embedded, 1u);
  // An edited text counts in both embedded and changed; changed is not a separate share of the
  // total.
  EXPECT_EQ(changed->changed, 1u);
  EXPECT_EQ(changed->skipped, 2u);
  EXPECT_EQ(all_texts(edited), std::vector<std::string>{"bravo"});
  EXPECT_EQ(stored_vector(*graph, 1), RecordingEmbedder::vector_of("bravo", kDimension));
  // The new vector takes the place of the old one for node 1, so the store doesn't grow.
  EXPECT_EQ(body_store(*graph)->slot_count(), 3u);

  // Missing mode leaves an edited text's old vector alone.
  run_write(*graph, "MATCH (d:Doc {id: 'c'}) SET d.body = 'gala'");
  RecordingEmbedder missing;
  auto kept = embed_texts(graph, "Doc", "body", EmbedMode::Missing, missing);
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_EQ(kept->embedded, 0u);
  EXPECT_EQ(kept->skipped, 3u);
  // "gamma" gives {5, 103, 97, 109} and "gala" would give {4, 103, 97, 108}, so this comparison
  // tells the kept vector from a fresh one.
  EXPECT_EQ(stored_vector(*graph, 2), RecordingEmbedder::vector_of("gamma", kDimension));
}

TEST(EmbedTexts, AllModeReplacesTheStoreSoANodeThatLostItsTextLosesItsVector) {
  SharedGraph graph = docs_graph();
  RecordingEmbedder first;
  ASSERT_TRUE(embed_texts(graph, "Doc", "body", EmbedMode::Changed, first).has_value());
  // An integer body is not text, which leaves only nodes 1 and 2 to embed.
  run_write(*graph, "MATCH (d:Doc {id: 'a'}) SET d.body = 3");
  RecordingEmbedder other("model-b");
  // A new model name and a new metric are both accepted here because no old vector survives the
  // rebuild; Changed mode refuses either one against an existing store.
  auto rebuilt = embed_texts(graph, "Doc", "body", EmbedMode::All, other, {}, "dot_product");
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  EXPECT_EQ(rebuilt->embedded, 2u);
  const auto* store = body_store(*graph);
  EXPECT_EQ(store->slot_count(), 2u);
  EXPECT_FALSE(store->slot_of(0).has_value());
  EXPECT_EQ(store->model(), "model-b");
  EXPECT_EQ(store->metric(), "dot_product");
}

TEST(EmbedTexts, AGraphSharedWithAnotherHolderIsCopiedBeforeTheStoreIsInstalled) {
  SharedGraph graph = docs_graph();
  // The second owner is what forces the copy. embed_texts takes the pointer by reference and
  // points it at the new graph, while the reader keeps the old one without a store.
  const SharedGraph reader = graph;
  RecordingEmbedder embedder;
  ASSERT_TRUE(embed_texts(graph, "Doc", "body", EmbedMode::Changed, embedder).has_value());
  EXPECT_NE(graph.get(), reader.get());
  EXPECT_NE(body_store(*graph), nullptr);
  EXPECT_EQ(body_store(*reader), nullptr);
}

struct FaultCase {
  const char* name;
  RecordingEmbedder::Fault fault;
  std::size_t dimension;
  const char* error;
};
// GoogleTest finds this by argument lookup and prints the case name in failure output rather than
// the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class EmbedTextsFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EmbedTextsFault, IsRefusedWithItsTextAndInstallsNothing) {
  SharedGraph graph = docs_graph();
  // Taken before the call, so that an equal value afterwards shows the failed pass left the
  // generation alone, not just that no store appeared.
  const std::uint64_t generation = DirGraphBuilder::session(*graph).generation;
  RecordingEmbedder embedder("model-a", GetParam().fault, GetParam().dimension);
  // With batches of two, the first call carries "alpha" and "beta", which is where the 2 texts in
  // the TooFewVectors message come from.
  auto result = embed_texts(graph, "Doc", "body", EmbedMode::Changed, embedder, {.batch_size = 2});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_EQ(body_store(*graph), nullptr);
  EXPECT_EQ(DirGraphBuilder::session(*graph).generation, generation);
  EXPECT_EQ(embedder.releases, embedder.loads);  // every load released, also on the way out of a failure
}

// The numbers in the messages follow from the faults: two texts less one vector leaves 1, and a
// vector of 4 less one coordinate leaves 3. DimensionZero has no fault switched on, because the
// declared dimension alone is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbedTextsFault,
    ::testing::Values(
        FaultCase{"TooFewVectors", RecordingEmbedder::Fault::OneVectorShort, kDimension,
                  "the model returned 1 vectors for 2 texts"},
        FaultCase{"NaN", RecordingEmbedder::Fault::NaNAtFive, 8,
                  "the model returned an invalid vector: vector coordinate 5 must be finite (got NaN)"},
        FaultCase{"WrongDimension", RecordingEmbedder::Fault::ShortVector, kDimension,
                  "the model returned a vector of dimension 3 (expected 4)"},
        FaultCase{"Raises", RecordingEmbedder::Fault::Raises, kDimension, "model offline"},
        FaultCase{"FailsToLoad", RecordingEmbedder::Fault::FailsToLoad, kDimension, "model files are missing"},
        FaultCase{"DimensionZero", RecordingEmbedder::Fault::None, 0, "embedder declared dimension 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks against the store already there and against the graph run before any vector is made.
TEST(EmbedTexts, RefusesWhatDisagreesWithTheExistingStoreOrTheGraph) {
  SharedGraph graph = docs_graph();
  RecordingEmbedder first;
  ASSERT_TRUE(embed_texts(graph, "Doc", "body", EmbedMode::Changed, first).has_value());
  // This edit gives each later call something to embed. Without it Changed mode would find no work
  // and could finish without loading the model.
  run_write(*graph, "MATCH (d:Doc {id: 'a'}) SET d.body = 'edited'");

  RecordingEmbedder other("model-b");
  auto model = embed_texts(graph, "Doc", "body", EmbedMode::Changed, other);
  ASSERT_FALSE(model.has_value());
  EXPECT_EQ(model.error(),
            "the existing embedding store was generated by model 'model-a', but the current model is 'model-b'; use "
            "mode='all' to rebuild the store");
  EXPECT_TRUE(other.batches.empty());

  // A model that reports no name is loaded only to learn it, and released again.
  RecordingEmbedder nameless(std::nullopt);
  auto unknown = embed_texts(graph, "Doc", "body", EmbedMode::Changed, nameless);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(),
            "the existing embedding store was generated by model 'model-a', but the current model is unknown; use "
            "mode='all' to rebuild the store");
  EXPECT_EQ(nameless.loads, 1);
  EXPECT_EQ(nameless.releases, 1);

  // Same model name, so the name check passes and the dimension check is reached. Only node 0 was
  // edited, so the 4-d vectors of nodes 1 and 2 would stay beside a new 8-d one.
  RecordingEmbedder wider("model-a", RecordingEmbedder::Fault::None, 8);
  auto dimension = embed_texts(graph, "Doc", "body", EmbedMode::Changed, wider);
  ASSERT_FALSE(dimension.has_value());
  EXPECT_EQ(dimension.error(),
            "the model produces 8-d vectors but the existing node store is 4-d and retained vectors would remain");
  EXPECT_TRUE(wider.batches.empty());
  EXPECT_EQ(wider.releases, wider.loads);

  // Shared by the three refusals that follow, so the empty batch list at the end covers them all.
  RecordingEmbedder same;
  auto metric = embed_texts(graph, "Doc", "body", EmbedMode::Changed, same, {}, "euclidean");
  ASSERT_FALSE(metric.has_value());
  EXPECT_EQ(metric.error(),
            "Store metric is 'cosine', but this call requested 'euclidean'; embed with mode='all' to rebuild the store "
            "under 'euclidean'");
  auto bad = embed_texts(graph, "Doc", "body", EmbedMode::Changed, same, {}, "manhattan");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "Unknown metric 'manhattan'. Use 'cosine', 'dot_product', 'euclidean', or 'poincare'.");
  auto column = embed_texts(graph, "Doc", "body_emb", EmbedMode::Changed, same);
  ASSERT_FALSE(column.has_value());
  EXPECT_EQ(column.error(),
            "Source column 'body_emb' not found on any 'Doc' node. Embeddings are made from the text column's "
            "name (e.g. 'summary'), not the embedding store's.");
  EXPECT_TRUE(same.batches.empty());
  // The text is now "edited", yet the vector is still that of "alpha": none of the refused calls
  // replaced it.
  EXPECT_EQ(stored_vector(*graph, 0), RecordingEmbedder::vector_of("alpha", kDimension));
}

struct ColumnCase {
  const char* column;
  bool accepted;
};
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.column; }

class CheckTextColumn : public ::testing::TestWithParam<ColumnCase> {};

// Acceptance depends on the graph as well as the name: "body" passes because Doc nodes carry it,
// while "summary" fails because no node does.
TEST_P(CheckTextColumn, AcceptsCarriedAndAnsweredNamesOnly) {
  const SharedGraph graph = docs_graph();
  EXPECT_EQ(check_text_column(*graph, "Doc", GetParam().column).has_value(), GetParam().accepted) << GetParam().column;
}

// The names "title", "name" and "type" pass although the CREATE statement sets none of them.
// "body_emb" names a store, not a column, and fails.
INSTANTIATE_TEST_SUITE_P(Cases, CheckTextColumn,
                         ::testing::Values(ColumnCase{"body", true}, ColumnCase{"id", true}, ColumnCase{"title", true},
                                           ColumnCase{"name", true}, ColumnCase{"type", true},
                                           ColumnCase{"summary", false}, ColumnCase{"body_emb", false}),
                         [](const auto& info) { return std::string(info.param.column); });

// A column a node answers without storing it: "type" reads the node's type name.
TEST(EmbedTexts, ReadsTheNamesANodeAnswersWithoutStoringThem) {
  SharedGraph graph = docs_graph();
  RecordingEmbedder embedder;
  auto result = embed_texts(graph, "Other", "type", EmbedMode::Changed, embedder);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The body of this node is "other" in lower case, so the capital letter shows that the type name
  // was read.
  EXPECT_EQ(all_texts(embedder), std::vector<std::string>{"Other"});
}

}  // namespace
}  // namespace tessel::graph::dir_graph
