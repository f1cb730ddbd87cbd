/*
 * Checks which file changes count for a vault, and how the vault graph hooks behave when one hooks
 * object is asked to build repeatedly. The filter cases are plain paths. The hook tests write
 * notes into a scratch directory, build, edit the notes and build again through the same hooks, so
 * the second result depends on what the hooks kept from the first: dialect, open options or
 * vectors. Results are read back as CSV from engine queries, and in some tests also through the
 * shared report slot, the texts the embedder was asked for, and the captured log.
 */
#include "vault_mode.hpp"

#include <gtest/gtest.h>

#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/embeddings/text_embedder.hpp"
#include "graph/engine/engine.hpp"
#include "captured_log.hpp"
#include "scratch_tree.hpp"
#include "vault/vault_cache.hpp"

namespace tessel::mcp {
namespace {

struct FilterCase {
  // The path handed to the filter as changed; the vault root is `/v` in all cases.
  const char* changed;
  bool counts;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `FilterCase`; without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.changed); }

class VaultChangeFilter : public ::testing::TestWithParam<FilterCase> {};

// Nothing is created under `/v`, so the expected answers have to follow from the path alone.
TEST_P(VaultChangeFilter, CountsNotesAndDeclarationsButNotTheBuildsOwnFiles) {
  EXPECT_EQ(vault_change_filter("/v", GetParam().changed), GetParam().counts) << GetParam().changed;
}

// The cases come in near pairs that mark the borders of the rule. `.tessel/graph.tsl` is ignored
// while `.tessel/deeper/graph.tsl` counts, so a build output is recognised directly inside
// `.tessel` and not by file name alone. `/vault2/note.md` shares the leading characters of `/v`
// and still lies outside it, which a plain string prefix test would get wrong. The root itself
// counts, while the bare `.tessel` directory does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, VaultChangeFilter,
    ::testing::Values(FilterCase{"/v/a/b/note.md", true}, FilterCase{"/v/.tessel/vault.yaml", true},
                      FilterCase{"/v/.tessel/skills/s.md", true}, FilterCase{"/v/.tessel/graph.tsl", false},
                      FilterCase{"/v/.tessel/graph.tsl.tmp.123", false}, FilterCase{"/v/.tessel/graph.tsl.lock", false},
                      FilterCase{"/v/.tessel/export-manifest.json", false},
                      FilterCase{"/v/.tessel/graph.tsl.lock-owner", false}, FilterCase{"/v/.tessel", false},
                      FilterCase{"/v/.tessel/deeper/graph.tsl", true}, FilterCase{"/v/.obsidian/app.md", false},
                      FilterCase{"/v/a/.draft.md", false}, FilterCase{"/elsewhere/note.md", false},
                      FilterCase{"/vault2/note.md", false}, FilterCase{"/v", true}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique. The index keeps them apart even when two paths become the same text: case 0,
      // `/v/a/b/note.md`, becomes `c0_v_a_b_note_md`.
      std::string name = "c" + std::to_string(info.index);
      // The cast matters because `std::isalnum` is undefined for negative values, which a plain
      // `char` may hold.
      for (const char c : std::string(info.param.changed)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Reads back the priority of note `a` through arithmetic, which shows whether the quoted YAML
// value was turned into a number: `"5"` has to come out as 6. A query error is returned as text,
// so it shows up in the failed comparison of the caller.
std::string priority_plus_one(const graph::engine::Graph& graph) {
  graph::engine::Engine engine;
  auto result = engine.query(*graph, "MATCH (t:Task {concept_id: 'a'}) RETURN t.priority + 1", {});
  if (!result) return result.error().message();
  return graph::engine::result_csv(*result);
}

// A vault shipped with a graph built under the obsidian dialect is served from that graph, and a rebuild after
// an edit stays under it: the declared types still apply and the rewritten cache keeps the dialect.
TEST(VaultGraphHooks, ARebuildKeepsTheDialectOfTheServedGraph) {
  const std::filesystem::path vault = testing::make_scratch_dir("vault-dialect");
  testing::write_file(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\ntypes: {Task: {priority: int}}\n");
  testing::write_file(vault / "a.md", "---\ntype: Task\npriority: \"5\"\n---\n");
  const std::filesystem::path cache = vault / ".tessel" / "graph.tsl";
  namespace vault_build = vantrel::ingest::vault;
  // The cache is built under the obsidian dialect before the hooks exist, and the hooks are never
  // told the dialect; they can learn it here only from what this step left behind.
  ASSERT_TRUE(vault_build::rebuild_vault_graph(vault, vault_build::VaultDialect::obsidian, cache, 1).has_value());
  auto reports = std::make_shared<tools::VaultReportSlot>();
  auto hooks = vault_graph_hooks(reports, cache);
  auto served = hooks->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt});
  ASSERT_TRUE(served.has_value()) << served.error();
  EXPECT_FALSE(reports->report.has_value());  // served from the cache
  EXPECT_EQ(priority_plus_one(served->graph), "t.priority + 1\n6\n");
  // Makes the cached graph out of date. The request that follows names no changed paths, so the
  // hooks have to notice the edit themselves.
  testing::write_file(vault / "a.md", "---\ntype: Task\npriority: \"9\"\n---\n");
  auto rebuilt = hooks->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt});
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  // The slot was empty after the cached graph was served, so a report here shows that a real build
  // ran. That makes the dialect and the 9 + 1 = 10 below properties of the rebuilt graph.
  ASSERT_TRUE(reports->report.has_value());
  EXPECT_EQ(vault_build::vault_graph_dialect(rebuilt->graph), vault_build::VaultDialect::obsidian);
  EXPECT_EQ(priority_plus_one(rebuilt->graph), "t.priority + 1\n10\n");
  // The `error_code` overload keeps a failed cleanup from throwing out of the test.
  std::error_code ignored;
  std::filesystem::remove_all(vault, ignored);
}

// The opener's options hold for the first graph and for every rebuild after an edit.
TEST(VaultGraphHooks, TheOpenOptionsHoldForTheFirstGraphAndEveryRebuild) {
  const std::filesystem::path vault = testing::make_scratch_dir("vault-options");
  testing::write_file(vault / "a.md", "---\ntitle: A\n---\n");
  testing::write_file(vault / "drafts" / "d.md", "---\ntitle: D\n---\n");
  vantrel::ingest::vault::VaultOpenOptions open;
  open.skip_dirs = {"drafts"};
  // No cache path is given, and the options are passed once, when the hooks are made; the build
  // requests below do not repeat them.
  auto hooks = vault_graph_hooks(std::make_shared<tools::VaultReportSlot>(), std::nullopt, open);
  // Lists the ids of nodes that come from a file; the `file_path` condition leaves out nodes
  // without one. The sort gives a fixed order, so the CSV can be compared as text.
  const auto ids = [](const graph::engine::Graph& graph) {
    graph::engine::Engine engine;
    auto result = engine.query(*graph, "MATCH (n) WHERE n.file_path IS NOT NULL RETURN n.id ORDER BY n.id", {});
    return result ? graph::engine::result_csv(*result) : result.error().message();
  };
  auto served = hooks->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt});
  ASSERT_TRUE(served.has_value()) << served.error();
  EXPECT_EQ(ids(served->graph), "n.id\na\n");
  // The new note forces a second build. `drafts/d.md` is still on disk, so a rebuild that lost the
  // options would list `d` as well.
  testing::write_file(vault / "b.md", "---\ntitle: B\n---\n");
  auto rebuilt = hooks->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt});
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  EXPECT_EQ(ids(rebuilt->graph), "n.id\na\nb\n");
  std::error_code ignored;
  std::filesystem::remove_all(vault, ignored);
}

// The vectors of the graph the hooks last returned survive a rebuild after an edit, for the notes built again.
TEST(VaultGraphHooks, ARebuildCarriesTheVectorsOfTheGraphLastServed) {
  const std::filesystem::path vault = testing::make_scratch_dir("vault-vectors");
  testing::write_file(vault / "a.md", "---\ntitle: A\n---\n");
  testing::write_file(vault / "b.md", "---\ntitle: B\n---\n");
  auto hooks = vault_graph_hooks(std::make_shared<tools::VaultReportSlot>(), std::nullopt);
  auto served = hooks->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt});
  ASSERT_TRUE(served.has_value()) << served.error();
  // The vectors are written straight into the served graph and never handed back to the hooks, so
  // the next build has to look at that same graph to find them.
  auto& stores = graph::dir_graph::graph_embedding_stores_mut(*served->graph);
  for (const auto& [type, node] : served->graph->nodes_by_type()) {
    auto& store = stores.nodes[{std::string(type), "summary_emb"}];
    // A store without a dimension is replaced by one that takes three floats. This happens for the
    // first node of a type; later nodes find dimension 3 and leave the vectors already stored in
    // place.
    if (store.dimension() == 0) store = graph::embeddings::EmbeddingStore(3);
    ASSERT_TRUE(store.set_embedding(node, std::vector<float>{1.0f, 2.0f, 3.0f}).has_value());
  }
  // One note is edited and one added, while `a.md` stays as it was, which gives the rebuild a
  // changed, a new and an untouched note.
  testing::write_file(vault / "b.md", "---\ntitle: B again\n---\n");
  testing::write_file(vault / "c.md", "---\ntitle: C\n---\n");
  auto rebuilt = hooks->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt});
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  graph::engine::Engine engine;
  auto result = engine.query(*rebuilt->graph,
                             "MATCH (n) RETURN n.id, n.title, embedding(n, 'summary_emb')[2] AS third ORDER BY n.id", {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The index `[2]` picks the third component, 3. Note `b` has its new title together with its old
  // vector, and `c` has an empty cell because it did not exist when the vectors were set.
  EXPECT_EQ(graph::engine::result_csv(*result), "n.id,n.title,third\na,A,3\nb,B again,3\nc,C,\n");
  std::error_code ignored;
  std::filesystem::remove_all(vault, ignored);
}


// A model whose vector of a text is its length and its first byte; it fails every call when told to.
std::shared_ptr<graph::embeddings::EmbedderHolder> length_embedder(std::vector<std::string>* asked, bool fails = false) {
  auto holder = std::make_shared<graph::embeddings::EmbedderHolder>();
  // The 2 is the dimension and has to match the two floats produced per text below.
  holder->register_embedder(std::make_shared<graph::embeddings::CallableEmbedder>(
      2, [asked, fails](std::span<const std::string> texts)
             -> std::expected<std::vector<std::vector<float>>, std::string> {
        // Fails before anything is recorded, so a failing model leaves `asked` unchanged.
        if (fails) return std::unexpected("model offline");
        std::vector<std::vector<float>> out;
        for (const std::string& text : texts) {
          asked->push_back(text);
          // `front()` needs a non-empty text; the summaries used in these tests all have one.
          // `notes` gives a first component of 5.
          out.push_back({static_cast<float>(text.size()), static_cast<float>(text.front())});
        }
        return out;
      }));
  return holder;
}

// Shows component 0, the text length, for each task, so a row tells which version of the summary
// its vector was computed from.
std::string summary_vectors(const graph::engine::Graph& graph) {
  graph::engine::Engine engine;
  auto result = engine.query(*graph,
                             "MATCH (t:Task) RETURN t.concept_id AS id, embedding(t, 'summary_emb')[0] AS length "
                             "ORDER BY id",
                             {});
  return result ? graph::engine::result_csv(*result) : result.error().message();
}

// A vault whose graph is served under the obsidian dialect (from a cache built under it) computes its embed
// targets with the server's embedder on the first build and on every rebuild, and a rebuild tells each target's
// outcome in the log.
TEST(VaultGraphHooks, EmbedTargetsAreComputedWithTheServersEmbedderAndEachRebuildLogsThem) {
  const std::filesystem::path vault = testing::make_scratch_dir("vault-embed");
  testing::write_file(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nembed: {Task: summary}\n");
  testing::write_file(vault / "a.md", "---\ntype: Task\nsummary: graph storage\n---\n");
  testing::write_file(vault / "b.md", "---\ntype: Task\nsummary: notes\n---\n");
  const std::filesystem::path cache = vault / ".tessel" / "graph.tsl";
  namespace vault_build = vantrel::ingest::vault;
  // This build is given no embedder, so the first build through the hooks has no earlier vectors
  // to reuse and must ask for both summaries.
  ASSERT_TRUE(vault_build::rebuild_vault_graph(vault, vault_build::VaultDialect::obsidian, cache, 1).has_value());
  // Edited after the cache was written, so the hooks have to build instead of serving the cached
  // graph; the report checked below confirms it.
  testing::write_file(vault / "a.md", "---\ntype: Task\nsummary: graph storage engine\n---\n");
  testing::CapturedLog& log = testing::captured_log();
  log.take("vault");

  std::vector<std::string> asked;
  auto reports = std::make_shared<tools::VaultReportSlot>();
  auto hooks = vault_graph_hooks(reports, cache, {}, length_embedder(&asked));
  auto first = hooks->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt});
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(reports->report.has_value());
  EXPECT_EQ(reports->report->warnings, std::vector<std::string>{});
  EXPECT_EQ(asked, (std::vector<std::string>{"graph storage engine", "notes"}));
  EXPECT_EQ(summary_vectors(first->graph), "id,length\na,20\nb,5\n");
  log.take("vault");

  // Cleared so that the next comparison sees just the texts requested by the second build.
  asked.clear();
  testing::write_file(vault / "b.md", "---\ntype: Task\nsummary: markdown notes\n---\n");
  auto second = hooks->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt});
  ASSERT_TRUE(second.has_value()) << second.error();
  // The summary of `a` did not change, so its carried vector still fits and the model is not asked
  // again.
  EXPECT_EQ(asked, std::vector<std::string>{"markdown notes"});
  EXPECT_EQ(summary_vectors(second->graph), "id,length\na,20\nb,14\n");
  const auto events = log.take("vault");
  // Both vectors are carried first, the outdated one of `b` included; then one target text is
  // embedded and replaces it. That is why the log says `vectors=2` and `embedded=1`, and the
  // length of `b` goes from 5 to 14.
  EXPECT_NE(std::find(events.begin(), events.end(), "vault rebuild carried embeddings stores=1 vectors=2 skipped=0"),
            events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "vault embed target label=Task property=summary embedded=1"),
            events.end());

  // A model that fails is logged for its target, and the rebuilt graph is served with the vectors carried.
  auto failing = vault_graph_hooks(reports, cache, {}, length_embedder(&asked, true));
  // These hooks are new, so their first build is just the starting point. The log is dropped after
  // it, and the lines examined belong to the second build.
  ASSERT_TRUE(failing->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt}).has_value());
  testing::write_file(vault / "b.md", "---\ntype: Task\nsummary: notes again\n---\n");
  log.take("vault");
  // The build has to succeed although the model fails: an embedding error is reported per target
  // and does not refuse the graph.
  ASSERT_TRUE(failing->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt}).has_value());
  const auto failed = log.take("vault");
  EXPECT_NE(std::find(failed.begin(), failed.end(),
                      "vault embed target failed label=Task property=summary error=model offline"),
            failed.end());

  // Without an embedder a rebuild says which setting binds one.
  auto unbound = vault_graph_hooks(reports, cache);
  ASSERT_TRUE(unbound->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt}).has_value());
  log.take("vault");
  // No note is edited between these two builds, yet the second one must log the warning.
  // `targets=1` counts the single `Task` entry declared under `embed`.
  ASSERT_TRUE(unbound->build(tools::WorkspaceBuildRequest{vault, std::nullopt, std::nullopt}).has_value());
  const auto warned = log.take("vault");
  EXPECT_NE(std::find(warned.begin(), warned.end(),
                      ".tessel/vault.yaml declares embed targets but no embedder is bound (extensions.embedder + "
                      "trust.allow_embedder) \u2014 no vectors were computed targets=1"),
            warned.end());
  std::error_code ignored;
  std::filesystem::remove_all(vault, ignored);
}

}  // namespace
}  // namespace tessel::mcp
