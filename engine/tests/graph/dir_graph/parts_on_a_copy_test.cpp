/*
 * Checks that a graph's embedding stores, text indexes and provenance behave as separate values
 * after a copy, even where the copy shares the underlying objects. The parameterised test builds a
 * loaded graph, copies it, performs one write on the copy and compares both graphs through a
 * one-line text summary. Further tests cover when stores come into being, when a write happens in
 * place, and how versions are stamped. The embedder is the exception to the separation: original
 * and copy use the same one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/embeddings/text_embedder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using algorithms::text_index::TextIndex;
using algorithms::text_index::TextIndexes;
using embeddings::EmbeddingStore;
using embeddings::StoreKey;

// Builds a set with one empty index under the node key and, if a second key is given, one under
// the relationship key. The result is const, so a change to a graph's text indexes means
// installing a new set.
std::shared_ptr<const TextIndexes> text_indexes_on(StoreKey node_key, std::optional<StoreKey> relationship_key) {
  auto indexes = std::make_shared<TextIndexes>();
  indexes->nodes.emplace(std::move(node_key), std::make_shared<TextIndex>());
  if (relationship_key) indexes->relationships.emplace(std::move(*relationship_key), std::make_shared<TextIndex>());
  return indexes;
}

// A graph as a load leaves one that was saved with a node store, a text index, a change-capture hand-off point
// and an older writer.
DirGraph graph_with_parts() {
  DirGraph g = DirGraph::new_empty();
  // The 4 is the store's dimension, which parts_of prints after the slash.
  graph_embedding_stores_mut(g).nodes.emplace(StoreKey{"Doc", "title_emb"}, EmbeddingStore(4));
  set_graph_text_indexes(g, text_indexes_on({"Doc", "body"}, std::nullopt));
  set_graph_cdc_handoff(g, CdcHandoff{1, 5});
  stamp_graph_writer_versions(g, "0.9.0");
  return g;
}

// What the reads give back of the parts, in one line.
std::string parts_of(const DirGraph& g) {
  // All parts go into one string so that a single comparison also catches a write that disturbs a
  // part it should not touch.
  std::string out = "stores";
  // Asks whether any store is held rather than testing the pointer, since a set that was created
  // and then emptied is non-null and must still read as none. The check also keeps the loops below
  // from dereferencing null.
  if (!graph_has_embedding_stores(g)) {
    out += " none";
  } else {
    for (const auto& [key, store] : graph_embedding_stores(g)->nodes)
      out += " n:" + key.first + "." + key.second + "/" + std::to_string(store.dimension());
    for (const auto& [key, store] : graph_embedding_stores(g)->relationships)
      out += " r:" + key.first + "." + key.second + "/" + std::to_string(store.dimension());
  }
  out += "; text";
  // Here the pointer itself decides: a null set prints none.
  if (const TextIndexes* text = graph_text_indexes(g)) {
    for (const auto& [key, index] : text->nodes) out += " n:" + key.first + "." + key.second;
    for (const auto& [key, index] : text->relationships) out += " r:" + key.first + "." + key.second;
  } else {
    out += " none";
  }
  out += "; handoff ";
  const auto& handoff = graph_cdc_handoff(g);
  out += handoff ? std::to_string(handoff->epoch) + "/" + std::to_string(handoff->last_seq) : "none";
  // Of the writer versions just the oldest writer is printed. The library version and format
  // revision have their own test at the end.
  const WriterVersions& writers = graph_provenance(g).writer_versions;
  out += "; oldest " + writers.oldest_writer;
  out += "; advisories";
  // The space goes before each code, so with no advisories the line ends in the bare word.
  for (const DataAdvisory& advisory : graph_provenance(g).data_advisories) out += " " + advisory.code;
  return out;
}

// Has to match the output of parts_of character for character, including separators. A change to
// the format there means changing this line and the expected text of each case.
constexpr const char* kLoaded = "stores n:Doc.title_emb/4; text n:Doc.body; handoff 1/5; oldest 0.9.0; advisories";

struct PartWriteCase {
  // Also used as the suffix of the test name, so it must be unique among the cases and consist of
  // letters and digits.
  const char* name;
  // Runs on the copy, never on the original.
  std::function<void(DirGraph&)> write;
  const char* written;  // the parts of the copy that was written
};

// Makes GoogleTest print the case name in place of the raw bytes of the struct.
void PrintTo(const PartWriteCase& c, std::ostream* out) { *out << c.name; }

class PartWritesOnACopy : public ::testing::TestWithParam<PartWriteCase> {};

// A copy shares the stores and the text indexes with its original and carries the provenance over; a write on
// the copy changes the copy alone, and the original (a running statement's before-image, another session's
// graph) keeps what it had.
TEST_P(PartWritesOnACopy, LeaveTheOriginalAsItWas) {
  const DirGraph original = graph_with_parts();
  // Confirms the starting state before the copy exists, so a later mismatch can be blamed on the
  // write.
  ASSERT_EQ(parts_of(original), kLoaded);
  DirGraph copy(original);
  GetParam().write(copy);
  EXPECT_EQ(parts_of(copy), GetParam().written);
  EXPECT_EQ(parts_of(original), kLoaded);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PartWritesOnACopy,
    ::testing::Values(
        PartWriteCase{"StoreAdded",
                      [](DirGraph& g) {
                        // The node store stays in the expected line: getting the stores for
                        // writing must carry over what was shared, not start from an empty set.
                        graph_embedding_stores_mut(g).relationships.emplace(StoreKey{"CITES", "note_emb"},
                                                                            EmbeddingStore(2));
                      },
                      "stores n:Doc.title_emb/4 r:CITES.note_emb/2; text n:Doc.body; handoff 1/5; oldest 0.9.0; "
                      "advisories"},
        PartWriteCase{"StoreReplaced",
                      [](DirGraph& g) {
                        // Changes a store that both graphs hold under the same key. The copy reads
                        // dimension 8 and the original must still read 4.
                        graph_embedding_stores_mut(g).nodes.at({"Doc", "title_emb"}) = EmbeddingStore(8);
                      },
                      "stores n:Doc.title_emb/8; text n:Doc.body; handoff 1/5; oldest 0.9.0; advisories"},
        // An empty set of stores counts as none.
        PartWriteCase{"StoresEmptied", [](DirGraph& g) { graph_embedding_stores_mut(g).nodes.clear(); },
                      "stores none; text n:Doc.body; handoff 1/5; oldest 0.9.0; advisories"},
        PartWriteCase{"TextIndexesReplaced",
                      [](DirGraph& g) {
                        // Setting the indexes replaces the whole set, so Doc.body has to be
                        // supplied again to remain in the result.
                        set_graph_text_indexes(g, text_indexes_on({"Doc", "body"}, StoreKey{"CITES", "note"}));
                      },
                      "stores n:Doc.title_emb/4; text n:Doc.body r:CITES.note; handoff 1/5; oldest 0.9.0; advisories"},
        PartWriteCase{"TextIndexesDropped", [](DirGraph& g) { set_graph_text_indexes(g, nullptr); },
                      "stores n:Doc.title_emb/4; text none; handoff 1/5; oldest 0.9.0; advisories"},
        PartWriteCase{"HandoffMoved", [](DirGraph& g) { set_graph_cdc_handoff(g, CdcHandoff{2, 9}); },
                      "stores n:Doc.title_emb/4; text n:Doc.body; handoff 2/9; oldest 0.9.0; advisories"},
        PartWriteCase{"HandoffCleared", [](DirGraph& g) { set_graph_cdc_handoff(g, std::nullopt); },
                      "stores n:Doc.title_emb/4; text n:Doc.body; handoff none; oldest 0.9.0; advisories"},
        PartWriteCase{"WriterStamped", [](DirGraph& g) { stamp_graph_writer_versions(g, "0.8.1"); },
                      "stores n:Doc.title_emb/4; text n:Doc.body; handoff 1/5; oldest 0.8.1; advisories"},
        PartWriteCase{"AdvisoriesReplaced",
                      [](DirGraph& g) {
                        // Both advisories are stored with further fields, but the summary shows
                        // just their codes, a1 and b2, in the order given.
                        set_graph_data_advisories(g, {DataAdvisory{"a1", "0.9.0", "first", {}},
                                                      DataAdvisory{"b2", "0.9.0", "second", {"T"}}});
                      },
                      "stores n:Doc.title_emb/4; text n:Doc.body; handoff 1/5; oldest 0.9.0; advisories a1 b2"}),
    [](const ::testing::TestParamInfo<PartWriteCase>& info) { return std::string(info.param.name); });

// Walks through three states: no set at all, a set that exists but is empty, and a set with one
// store. The first two both count as having no stores.
TEST(RetrievalParts, StoresAreCreatedOnTheFirstWriteAndCountOnceTheyHoldOne) {
  DirGraph g = DirGraph::new_empty();
  EXPECT_EQ(graph_embedding_stores(g), nullptr);
  EXPECT_FALSE(graph_has_embedding_stores(g));
  embeddings::EmbeddingStores& stores = graph_embedding_stores_mut(g);
  EXPECT_EQ(graph_embedding_stores(g), &stores);
  EXPECT_FALSE(graph_has_embedding_stores(g));
  // Writes through the reference obtained earlier, and the graph sees it, because that reference
  // is the graph's own set and not a detached copy.
  stores.relationships.emplace(StoreKey{"CITES", "note_emb"}, EmbeddingStore(2));
  EXPECT_TRUE(graph_has_embedding_stores(g));
}

TEST(RetrievalParts, AStoreWriteOnAGraphHeldOnceIsMadeInPlace) {
  DirGraph g = graph_with_parts();
  const embeddings::EmbeddingStores* before = graph_embedding_stores(g);
  // With a single holder there is nobody to protect, so the address must not change. A needless
  // copy here would cost a duplicate of all stored vectors on a write.
  EXPECT_EQ(&graph_embedding_stores_mut(g), before);
}

// One embedder per host graph: what a copy registers, the original runs with.
TEST(RetrievalParts, ACopySharesTheEmbedderItsOriginalHolds) {
  const DirGraph original = DirGraph::new_empty();
  const DirGraph copy(original);
  // A new graph already has an embedder object, with nothing registered through this test yet.
  // Copies can share it because it exists before they are made.
  ASSERT_NE(graph_embedder(original), nullptr);
  EXPECT_EQ(graph_embedder(copy), graph_embedder(original));
  // The factory would hand out a null embedder, which does not matter here: the test looks at the
  // registration and the model name and asks for no embedding. Both graphs are const, yet the
  // registration goes through, because it changes the shared embedder and not the graph.
  graph_embedder(copy)->register_factory([] { return std::shared_ptr<embeddings::TextEmbedder>(); }, "m");
  EXPECT_TRUE(graph_embedder(original)->registered());
  EXPECT_EQ(graph_embedder(original)->model_name(), "m");
}

TEST(GraphProvenance, AStampRecordsThisLibraryAsTheLastWriterAndKeepsTheOldest) {
  DirGraph g = DirGraph::new_empty();
  // As a graph an older library wrote loads.
  DirGraphBuilder::provenance(g).writer_versions = WriterVersions{"0.19.0", "0.7.2", kFormatRevision - 1};
  // The argument ends up as the oldest writer, while the library version and the format revision
  // come from this library's constants. The revision thus rises by one from the value planted
  // above, and "0.19.0" is replaced.
  stamp_graph_writer_versions(g, "0.7.2");
  const WriterVersions& writers = graph_provenance(g).writer_versions;
  EXPECT_EQ(writers.oldest_writer, "0.7.2");
  EXPECT_EQ(writers.library_version, kLibraryVersion);
  EXPECT_EQ(writers.format_revision, kFormatRevision);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
