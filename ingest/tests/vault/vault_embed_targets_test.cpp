#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "graph/embeddings/text_embedder.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/storage/node_view.hpp"
#include "support/temp_dir.hpp"
#include "vault/vault_cache.hpp"
#include "vault_test_support.hpp"

// The embed targets a vault declares, computed with the embedder its opener holds: vectors for every note of
// the target's label from the note's text on the first build, none asked for again while the cached graph is
// served, and only the edited notes' texts sent to the model after an edit, the others carried over.
namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;
using test_support::put_note;
using test_support::query_rows;

constexpr std::size_t kDimension = 3;

// A model whose vector of a text is its length, its first byte and its last byte; it keeps every text it was
// asked for, and fails every call when told to.
class NotingEmbedder final : public tessel::graph::embeddings::TextEmbedder {
 public:
  explicit NotingEmbedder(bool fails = false) : fails_(fails) {}
  std::expected<void, std::string> load() override { return {}; }
  std::size_t dimension() const override { return kDimension; }
  std::expected<std::vector<std::vector<float>>, std::string> embed(std::span<const std::string> texts) override {
    if (fails_) return std::unexpected("model offline");
    std::vector<std::vector<float>> out;
    for (const std::string& text : texts) {
      asked.push_back(text);
      out.push_back(vector_of(text));
    }
    return out;
  }
  void release() override {}
  std::optional<std::string> model_name() const override { return "noting-3"; }

  static std::vector<float> vector_of(const std::string& text) {
    return {static_cast<float>(text.size()), static_cast<float>(text.front()), static_cast<float>(text.back())};
  }

  std::vector<std::string> asked;

 private:
  bool fails_;
};

using test_support::set_mtime;

std::string task(const std::string& summary) { return "---\ntype: Task\nsummary: " + summary + "\n---\n"; }

// The vector of each Task by its id (the note's path without ".md"), read from the graph's store.
std::vector<std::pair<std::string, std::vector<float>>> task_vectors(const tessel::graph::engine::Graph& graph) {
  std::vector<std::pair<std::string, std::vector<float>>> out;
  const auto* stores = tessel::graph::dir_graph::graph_embedding_stores(*graph);
  const auto* store = stores ? stores->node_store("Task", "summary_emb") : nullptr;
  if (store == nullptr) return out;
  tessel::graph::dir_graph::for_each_node_of_type(*graph, "Task", [&](tessel::graph::storage::NodeIndex node) {
    const auto id = tessel::graph::dir_graph::graph_node_id(*graph, node);
    const auto vector = store->vector_of(node);
    out.emplace_back(id && id->is(tessel::datatypes::ValueKind::String) ? id->as_string() : "?",
                     vector ? std::vector<float>(vector->begin(), vector->end()) : std::vector<float>{});
  });
  std::ranges::sort(out);
  return out;
}

class VaultEmbedTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nembed: {Task: summary}\n");
    put_note(vault / "a.md", task("graph storage"));
    put_note(vault / "b.md", task("markdown notes"));
    put_note(vault / "c.md", "plain note\n");
    for (const char* note : {"a.md", "b.md", "c.md"}) set_mtime(vault / note, 1'700'000'000);
  }
  std::expected<VaultOpen, std::string> open(NotingEmbedder* embedder) {
    return open_or_build_vault_graph(vault.path(), VaultDialect::obsidian, cache(), 1, {}, embedder);
  }
  fs::path cache() const { return vault / ".tessel" / "graph.tsl"; }
  tessel::testing::TempDir vault;
};

TEST_F(VaultEmbedTargets, AreComputedOnTheFirstBuildSkippedWhileServedAndRecomputedOnlyForEditedNotes) {
  NotingEmbedder first;
  auto built = open(&first);
  ASSERT_TRUE(built.has_value()) << built.error();
  ASSERT_TRUE(built->report.has_value());
  EXPECT_EQ(built->report->warnings, std::vector<std::string>{});
  ASSERT_EQ(built->embedded.size(), 1u);
  EXPECT_EQ(built->embedded[0].type, "Task");
  EXPECT_EQ(built->embedded[0].column, "summary");
  EXPECT_EQ(built->embedded[0].embedded, 2u);
  EXPECT_EQ(first.asked.size(), 2u);

  // A restart serves the saved graph with its vectors and asks the model for nothing.
  NotingEmbedder restart;
  auto served = open(&restart);
  ASSERT_TRUE(served.has_value()) << served.error();
  EXPECT_FALSE(served->report.has_value());
  EXPECT_TRUE(restart.asked.empty());
  const std::vector<std::pair<std::string, std::vector<float>>> both{
      {"a", NotingEmbedder::vector_of("graph storage")}, {"b", NotingEmbedder::vector_of("markdown notes")}};
  EXPECT_EQ(task_vectors(served->graph), both);
  EXPECT_EQ(query_rows(*served->graph, "CALL db.node_embeddings.list() YIELD type, text_column, dimension, count, model "
                                       "RETURN type, text_column, dimension, count, model"),
            std::vector<std::string>{"Task,summary,3,2,noting-3"});

  // One note edited, one added: only their texts go to the model; the other note keeps the vector it had.
  put_note(vault / "b.md", task("markdown vaults"));
  set_mtime(vault / "b.md", 1'700'000'100);
  put_note(vault / "d.md", task("vector search"));
  NotingEmbedder edit;
  auto rebuilt = open(&edit);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  ASSERT_TRUE(rebuilt->report.has_value());
  EXPECT_EQ(rebuilt->carried.vectors, 2u);
  EXPECT_EQ(edit.asked, (std::vector<std::string>{"markdown vaults", "vector search"}));
  ASSERT_EQ(rebuilt->embedded.size(), 1u);
  EXPECT_EQ(rebuilt->embedded[0].embedded, 2u);
  const std::vector<std::pair<std::string, std::vector<float>>> three{
      {"a", NotingEmbedder::vector_of("graph storage")},
      {"b", NotingEmbedder::vector_of("markdown vaults")},
      {"d", NotingEmbedder::vector_of("vector search")}};
  EXPECT_EQ(task_vectors(rebuilt->graph), three);

  // What the rewritten cache serves is that graph.
  NotingEmbedder again;
  auto reopened = open(&again);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_FALSE(reopened->report.has_value());
  EXPECT_EQ(task_vectors(reopened->graph), three);
  EXPECT_TRUE(again.asked.empty());
}

// A note added ahead of the others moves them to other node slots of the rebuilt graph: each carried vector
// lands on the node of its note's id there, not on the slot the note had before.
TEST_F(VaultEmbedTargets, ACarriedVectorFollowsItsNoteToItsNewNode) {
  NotingEmbedder first;
  ASSERT_TRUE(open(&first).has_value());
  put_note(vault / "0.md", task("first in order"));
  NotingEmbedder added;
  auto rebuilt = open(&added);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  ASSERT_TRUE(rebuilt->report.has_value());
  EXPECT_EQ(rebuilt->carried.vectors, 2u);
  EXPECT_EQ(rebuilt->carried.skipped, 0u);
  EXPECT_EQ(added.asked, std::vector<std::string>{"first in order"});
  EXPECT_EQ(task_vectors(rebuilt->graph), (std::vector<std::pair<std::string, std::vector<float>>>{
                                              {"0", NotingEmbedder::vector_of("first in order")},
                                              {"a", NotingEmbedder::vector_of("graph storage")},
                                              {"b", NotingEmbedder::vector_of("markdown notes")}}));
}

// A renamed note has a new id; where it keeps its title, its vector follows it. A note whose title changed
// with its name is embedded again, as is a note whose title two notes now share.
TEST_F(VaultEmbedTargets, ARenamedNoteKeepsItsVectorThroughItsTitle) {
  put_note(vault / "a.md", "---\ntype: Task\ntitle: Storage\nsummary: graph storage\n---\n");
  put_note(vault / "e.md", "---\ntype: Task\ntitle: Shared\nsummary: first shared\n---\n");
  NotingEmbedder first;
  ASSERT_TRUE(open(&first).has_value());
  fs::rename(vault / "a.md", vault / "a-renamed.md");
  fs::rename(vault / "b.md", vault / "b2.md");
  fs::rename(vault / "e.md", vault / "e1.md");
  put_note(vault / "e2.md", "---\ntype: Task\ntitle: Shared\nsummary: second shared\n---\n");
  NotingEmbedder renamed;
  auto rebuilt = open(&renamed);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  ASSERT_TRUE(rebuilt->report.has_value());
  EXPECT_EQ(rebuilt->carried.vectors, 1u);
  EXPECT_EQ(rebuilt->carried.skipped, 2u);
  std::vector<std::string> asked = renamed.asked;
  std::ranges::sort(asked);
  EXPECT_EQ(asked, (std::vector<std::string>{"first shared", "markdown notes", "second shared"}));
  const auto vectors = task_vectors(rebuilt->graph);
  ASSERT_EQ(vectors.size(), 4u);
  EXPECT_EQ(vectors[0], (std::pair<std::string, std::vector<float>>{"a-renamed", NotingEmbedder::vector_of("graph storage")}));
}

TEST_F(VaultEmbedTargets, AFailingTargetIsAWarningAndTheOthersStillRun) {
  put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nembed: {Task: summary, Note: nothing}\n");
  NotingEmbedder embedder;
  auto built = open(&embedder);
  ASSERT_TRUE(built.has_value()) << built.error();
  ASSERT_TRUE(built->report.has_value());
  const std::string column_error =
      "Source column 'nothing' not found on any 'Note' node. Embeddings are made from the text column's "
      "name (e.g. 'summary'), not the embedding store's.";
  EXPECT_EQ(built->report->warnings, std::vector<std::string>{"embed target `Note.nothing` failed: " + column_error});
  ASSERT_EQ(built->embedded.size(), 2u);
  EXPECT_EQ(built->embedded[0].embedded, std::unexpected(column_error));
  EXPECT_EQ(built->embedded[1].type, "Task");
  EXPECT_EQ(built->embedded[1].embedded, 2u);
  EXPECT_EQ(task_vectors(built->graph).size(), 2u);

  NotingEmbedder offline(true);
  put_note(vault / "a.md", task("graph storage engine"));
  set_mtime(vault / "a.md", 1'700'000'200);
  auto failed = open(&offline);
  ASSERT_TRUE(failed.has_value()) << failed.error();
  ASSERT_TRUE(failed->report.has_value());
  EXPECT_EQ(failed->report->warnings,
            (std::vector<std::string>{"embed target `Note.nothing` failed: " + column_error,
                                      "embed target `Task.summary` failed: model offline"}));
  // The carried vectors stand; the edited note keeps the one made of its old text until a model answers.
  EXPECT_EQ(task_vectors(failed->graph),
            (std::vector<std::pair<std::string, std::vector<float>>>{
                {"a", NotingEmbedder::vector_of("graph storage")}, {"b", NotingEmbedder::vector_of("markdown notes")}}));
}

TEST_F(VaultEmbedTargets, WithoutAnEmbedderTheBuildSaysNoVectorsWereComputed) {
  auto built = open(nullptr);
  ASSERT_TRUE(built.has_value()) << built.error();
  ASSERT_TRUE(built->report.has_value());
  EXPECT_EQ(built->report->warnings,
            std::vector<std::string>{
                "`.tessel/vault.yaml` declares 1 embed target(s) but no embedder was given \u2014 no vectors were computed"});
  EXPECT_TRUE(built->embedded.empty());
  EXPECT_TRUE(task_vectors(built->graph).empty());
}

}  // namespace
}  // namespace vantrel::ingest::vault
