/*
 * Opens temporary vaults again and again and checks when the graph is built from the notes and
 * when it is served from the cache file. The optional report of an open is the signal: a report
 * means a build ran, none means the cache was used. Between opens the tests change notes, options,
 * dialect or the cache itself, so the order of opens inside a test matters. Graph content is read
 * back through queries turned into CSV text. The last test calls the fingerprint function
 * directly, without opening a graph.
 */
#include "vault/vault_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/engine/engine.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/storage/node_view.hpp"
#include "support/temp_dir.hpp"
#include "vault/bundle_walk.hpp"
#include "vault/vault_provenance.hpp"
#include "vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;

// Parent directories come first because an ofstream does not create them. An existing file is
// truncated, so the same call adds a note or rewrites one. The temporary stream closes at the end
// of its statement, and binary mode keeps the file exactly as long as the string.
void put_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

using test_support::set_mtime;

// The id is pasted into the query text, so it must hold no quote. A failed query comes back as its
// message in angle brackets, which makes the comparing assertion print the reason.
std::string title_of(const tessel::graph::engine::Graph& graph, const std::string& id) {
  tessel::graph::engine::Engine engine;
  auto result = engine.query(*graph, "MATCH (n {id: '" + id + "'}) RETURN n.title", {});
  if (!result) return "<" + result.error().message() + ">";
  const std::string csv = tessel::graph::engine::result_csv(*result);
  const std::size_t start = csv.find('\n') + 1;  // past the header
  // Stops at the first CR or LF, so either line ending works. For "n.title\nFirst\n" start is 8
  // and the result is "First".
  return csv.substr(start, csv.find_first_of("\r\n", start) - start);
}

struct ArtifactCase {
  std::string relative;
  bool artifact;
};
// GoogleTest finds this by argument-dependent lookup and shows the quoted path when a case fails,
// in place of the struct's raw bytes.
void PrintTo(const ArtifactCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.relative); }

class CacheArtifacts : public ::testing::TestWithParam<ArtifactCase> {};

TEST_P(CacheArtifacts, OnlyTheCachesOwnFilesInsideTessel) {
  EXPECT_EQ(is_vault_cache_artifact(GetParam().relative), GetParam().artifact);
}

// The accepted rows are the graph file, the names that extend it and the export manifest. The
// refused rows each change one thing: another file in the directory, a deeper directory, another
// directory, another letter case, and the directory itself.
INSTANTIATE_TEST_SUITE_P(VaultCache, CacheArtifacts,
                         ::testing::Values(ArtifactCase{".tessel/graph.tsl", true},
                                           ArtifactCase{".tessel/graph.tsl.lock", true},
                                           ArtifactCase{".tessel/graph.tsl.lock-owner", true},
                                           ArtifactCase{".tessel/graph.tsl.tmp.4242.7", true},
                                           ArtifactCase{".tessel/export-manifest.json", true},
                                           ArtifactCase{".tessel/vault.yaml", false},
                                           ArtifactCase{".tessel/sub/graph.tsl", false},
                                           ArtifactCase{"notes/graph.tsl", false},
                                           ArtifactCase{".tessel/Graph.tsl", false},
                                           ArtifactCase{".tessel", false}));

class VaultCacheOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    put_file(vault / "alpha.md", "---\ntitle: First\n---\nSee [beta](beta.md).\n");
    put_file(vault / "beta.md", "---\ntitle: Beta\n---\n");
    // Must follow the write, which sets a new time. Only alpha is pinned, because it is the note
    // whose time the cache test restores and then moves.
    set_mtime(vault / "alpha.md", 1'700'000'000);
  }
  // GoogleTest makes a new fixture object for each test, so no test starts with a cache left by
  // another.
  tessel::testing::TempDir vault;
  fs::path cache() const { return vault / ".tessel" / "graph.tsl"; }
};

TEST_F(VaultCacheOpen, AnUnchangedVaultIsServedFromItsCache) {
  auto first = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(first->report.has_value());
  EXPECT_TRUE(first->report->warnings.empty());
  ASSERT_TRUE(fs::is_regular_file(cache()));
  // Same size, same modification second: the fingerprint cannot tell, so the cached graph is what is served.
  put_file(vault / "alpha.md", "---\ntitle: Other\n---\nSee [beta](beta.md).\n");
  // "First" and "Other" both have five letters, so the size is unchanged; putting the old time
  // back undoes the one trace the rewrite left for the fingerprint.
  set_mtime(vault / "alpha.md", 1'700'000'000);
  auto second = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_FALSE(second->report.has_value());
  EXPECT_EQ(title_of(second->graph, "alpha"), "First");
  // A touched note changes the fingerprint: built again from the notes, and the cache rewritten.
  set_mtime(vault / "alpha.md", 1'700'000'100);
  auto third = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(third.has_value()) << third.error();
  ASSERT_TRUE(third->report.has_value());
  EXPECT_EQ(title_of(third->graph, "alpha"), "Other");
  // Shows that the third open also saved its graph. Had the old cache stayed in place, its
  // fingerprint would not match and a report would appear here.
  auto fourth = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(fourth.has_value());
  EXPECT_FALSE(fourth->report.has_value());
  EXPECT_EQ(title_of(fourth->graph, "alpha"), "Other");
}

TEST_F(VaultCacheOpen, ARebuildCarriesTheVectorsOfTheNodesItBuildsAgain) {
  // Drops alpha's link to beta, so deleting beta later leaves no link to a missing note and the
  // final query can expect exactly two rows.
  put_file(vault / "alpha.md", "---\ntitle: First\n---\nNo links.\n");
  ASSERT_TRUE(open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1).has_value());
  // An agent embedded the notes of the served graph and saved it over the cache.
  auto served = tessel::graph::io::load_graph_path(cache(), tessel::graph::io::LoadOptions{});
  ASSERT_TRUE(served.has_value());
  // A mutable reference into the served graph: vectors set through it are what the save below
  // writes out.
  auto& stores = tessel::graph::dir_graph::graph_embedding_stores_mut(**served);
  for (const auto& [type, node] : (*served)->nodes_by_type()) {
    const auto id = tessel::graph::dir_graph::graph_node_id(**served, node);
    ASSERT_TRUE(id && id->is(tessel::datatypes::ValueKind::String));
    auto& store = stores.nodes[{std::string(type), "text_emb"}];
    // A store met for the first time has dimension 0 and is replaced by one of dimension 2, the
    // length of the vectors set below. Later nodes of the same type find it ready, so their
    // predecessors' vectors are kept.
    if (store.dimension() == 0) store = tessel::graph::embeddings::EmbeddingStore(2);
    // The first component tells whose vector a node carries: alpha gets {1.0, 0.5}, the other node
    // {2.0, 0.5}. These values are exact in binary floating point, so the query can compare them
    // with `=`.
    const float x = id->as_string() == "alpha" ? 1.0f : 2.0f;
    ASSERT_TRUE(store.set_embedding(node, std::vector<float>{x, 0.5f}).has_value());
  }
  ASSERT_EQ(save_vault_graph_cache(*served, cache()), std::nullopt);

  // beta goes away and gamma arrives: the rebuild keeps alpha's vector only.
  fs::remove(vault / "beta.md");
  put_file(vault / "gamma.md", "---\ntitle: Gamma\n---\n");
  auto rebuilt = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  ASSERT_TRUE(rebuilt->report.has_value()) << "the edit should rebuild the vault";
  // The vectors are checked on this graph and not on the rebuilt one, so they must have survived
  // both the rebuild and the trip through the cache file.
  auto reopened = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_FALSE(reopened->report.has_value()) << "the rebuilt graph should have been saved with its vectors";
  tessel::graph::engine::Engine engine;
  auto result = engine.query(*reopened->graph,
                             "MATCH (n) RETURN n.id, embedding(n, 'text_emb')[0] = 1.0 AND "
                             "embedding(n, 'text_emb')[1] = 0.5, embedding(n, 'text_emb') IS NULL ORDER BY n.id",
                             {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const std::string csv = tessel::graph::engine::result_csv(*result);
  // gamma has no vector, so its comparison is null and prints as an empty field between the
  // commas, while IS NULL gives true. Had alpha been given beta's vector, its second column would
  // read false.
  EXPECT_EQ(csv.substr(csv.find('\n') + 1), "alpha,true,false\ngamma,,true\n");
}

TEST_F(VaultCacheOpen, AnotherDialectOrADamagedCacheBuildsAfresh) {
  ASSERT_TRUE(open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1).has_value());
  auto loose = open_or_build_vault_graph(vault.path(), VaultDialect::loose, cache(), 1);
  ASSERT_TRUE(loose.has_value()) << loose.error();
  EXPECT_TRUE(loose->report.has_value());
  EXPECT_EQ(tessel::graph::dir_graph::graph_source_stamp(*loose->graph).dialect, "loose");
  // With no dialect asked for, the cached one stands.
  auto again = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->report.has_value());
  EXPECT_EQ(tessel::graph::dir_graph::graph_source_stamp(*again->graph).dialect, "loose");

  // Overwriting the file also destroys the stamp that said `loose`. With no dialect asked for
  // either, the next open of this vault ends up as `okf`.
  put_file(cache(), "not a graph");
  auto rebuilt = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  EXPECT_TRUE(rebuilt->report.has_value());
  EXPECT_EQ(tessel::graph::dir_graph::graph_source_stamp(*rebuilt->graph).dialect, "okf");
}

// The ids of the note nodes, those with a file path, in order.
std::vector<std::string> note_ids(const tessel::graph::engine::Graph& graph) {
  tessel::graph::engine::Engine engine;
  auto result = engine.query(*graph, "MATCH (n) WHERE n.file_path IS NOT NULL RETURN n.id ORDER BY n.id", {});
  if (!result) return {"<" + result.error().message() + ">"};
  const std::string csv = tessel::graph::engine::result_csv(*result);
  std::vector<std::string> ids;
  // Takes one id per line. For "n.id\nalpha\nbeta\n" start goes from 5 to 11 to 16, which is the
  // text's size and ends the loop.
  for (std::size_t start = csv.find('\n') + 1; start < csv.size();) {
    const std::size_t end = csv.find_first_of("\r\n", start);
    // When no line end is left, `end` is npos and the oversized count is cut to the rest of the
    // text, so a last line without a newline still counts.
    ids.push_back(csv.substr(start, end - start));
    if (end == std::string::npos) break;
    start = csv.find('\n', end) + 1;
    // A failed find returns npos, and adding 1 wraps it to 0. Without this check the loop would
    // start over at the header.
    if (start == 0) break;
  }
  return ids;
}

// The opener's options decide what the build reads and are part of the cache's stamp: the same options serve
// the cache, other ones build again.
TEST_F(VaultCacheOpen, TheOpenOptionsReachTheBuildAndTheCacheStamp) {
  // Each added note depends on one option: gamma lies in a directory that can be skipped, and
  // plain.md has no front matter.
  put_file(vault / "drafts" / "gamma.md", "---\ntitle: Gamma\n---\n");
  put_file(vault / "plain.md", "no front matter\n");
  VaultOpenOptions open;
  open.skip_dirs = {"drafts"};
  open.require_frontmatter = false;
  open.with_body = true;
  auto first = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1, open);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(first->report.has_value());
  EXPECT_EQ(note_ids(first->graph), (std::vector<std::string>{"alpha", "beta", "plain"}));
  // `respect_skip=true` is not set above, so the stamp records defaults as well as chosen values.
  EXPECT_EQ(tessel::graph::dir_graph::graph_source_stamp(*first->graph).options,
            "require_frontmatter=false;respect_skip=true;with_body=true;skip_dirs=drafts");
  auto served = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1, open);
  ASSERT_TRUE(served.has_value()) << served.error();
  EXPECT_FALSE(served->report.has_value());
  // Default options do not match the stamp, so this open builds. The two notes trade places:
  // drafts/gamma is read again and plain.md is left out for lack of front matter.
  auto plain = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_TRUE(plain->report.has_value());
  EXPECT_EQ(note_ids(plain->graph), (std::vector<std::string>{"alpha", "beta", "drafts/gamma"}));
}

TEST_F(VaultCacheOpen, NoCacheWritesNothingIntoTheVault) {
  // The second round must build too, as the first had nowhere to store its graph.
  for (int open = 0; open < 2; ++open) {
    auto built = open_or_build_vault_graph(vault.path(), std::nullopt, std::nullopt, 1);
    ASSERT_TRUE(built.has_value());
    EXPECT_TRUE(built->report.has_value());
  }
  EXPECT_FALSE(fs::exists(vault / ".tessel"));
}

TEST_F(VaultCacheOpen, ACacheDirectoryThatIsALinkIsNotWrittenThrough) {
  tessel::testing::TempDir elsewhere;
  // The cache path now resolves into the other directory, so a plain write to it would land
  // outside the vault.
  fs::create_directory_symlink(elsewhere.path(), vault / ".tessel");
  auto built = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
  ASSERT_TRUE(built.has_value()) << built.error();
  ASSERT_TRUE(built->report.has_value());
  EXPECT_EQ(built->report->warnings,
            std::vector<std::string>{"the graph cache at `" + cache().string() +
                                     "` was not written (its directory is a symbolic link); this open rebuilt the "
                                     "directory and the next one will too"});
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// A link planted at the cache file or at one of its lock files points out of the vault, at a file that exists or
// at none yet: the build still serves the graph and nothing is written where the link points. The cache itself is
// replaced, link and all, by the new file; a lock file that is a link or a special file leaves the cache
// unwritten, with the lock's reason.
TEST_F(VaultCacheOpen, ALinkOrSpecialFileAtTheCacheOrItsLocksIsNeverWrittenThrough) {
  struct Planted {
    const char* name;
    bool fifo;            // a named pipe in place of a link
    bool target_exists;   // the link names a file that is there
    const char* refusal;  // the reason the cache is not written, or none
  };
  static constexpr const char* kLockIsALink =
      "could not take its writer lock `graph.tsl.lock`: it is a symbolic link, and the lock is never taken through one";
  static constexpr const char* kOwnerIsALink =
      "could not take its writer lock `graph.tsl.lock`: its owner record graph.tsl.lock-owner is a symbolic link, and "
      "the lock is never taken through one";
  // One row per kind of planted entry. The graph file has only the two link rows, the lock and its
  // owner record have a pipe row as well.
  for (const Planted& planted : std::vector<Planted>{
           {"graph.tsl", false, true, nullptr},
           {"graph.tsl", false, false, nullptr},
           {"graph.tsl.lock", false, true, kLockIsALink},
           {"graph.tsl.lock", false, false, kLockIsALink},
           {"graph.tsl.lock", true, false, "could not take its writer lock `graph.tsl.lock`: it is not a regular file"},
           {"graph.tsl.lock-owner", false, true, kOwnerIsALink},
           {"graph.tsl.lock-owner", false, false, kOwnerIsALink},
           {"graph.tsl.lock-owner", true, false,
            "could not take its writer lock `graph.tsl.lock`: its owner record graph.tsl.lock-owner is not a regular "
            "file"}}) {
    SCOPED_TRACE(std::string(planted.name) + (planted.fifo ? " fifo" : planted.target_exists ? " link" : " dangling link"));
    tessel::testing::TempDir elsewhere;
    const fs::path target = elsewhere / "precious";
    if (planted.target_exists) put_file(target, "precious");
    // Clears the entry or cache left by the previous row, which could otherwise be served and
    // leave no report. remove_all deletes a link itself, not what it points at.
    fs::remove_all(vault / ".tessel");
    fs::create_directories(vault / ".tessel");
    const fs::path at = vault / ".tessel" / planted.name;
    if (planted.fifo) {
      // Opening a pipe for writing normally blocks until a reader appears, so code that merely
      // opened this path could hang here instead of failing.
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    } else {
      fs::create_symlink(target, at);
    }
    auto built = open_or_build_vault_graph(vault.path(), std::nullopt, cache(), 1);
    ASSERT_TRUE(built.has_value()) << built.error();
    ASSERT_TRUE(built->report.has_value());
    EXPECT_EQ(note_ids(built->graph), (std::vector<std::string>{"alpha", "beta"}));
    if (planted.target_exists) {
      std::ifstream kept(target, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "a file was made through the link";
    }
    if (planted.refusal == nullptr) {
      // symlink_status does not follow links. Plain status would also accept a surviving link to a
      // regular file.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache())));
      EXPECT_TRUE(built->report->warnings.empty());
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(cache())));
      EXPECT_EQ(built->report->warnings,
                std::vector<std::string>{"the graph cache at `" + cache().string() + "` was not written (" +
                                         planted.refusal + "); this open rebuilt the directory and the next one will too"});
    }
  }
}

TEST(VaultFingerprint, TheDeclarationDirectoryCountsUnderObsidianButNotTheCache) {
  tessel::testing::TempDir vault;
  put_file(vault / "a.md", "# A\n");
  const VaultConfig config = vault_build_options(VaultDialect::obsidian);
  // The walk is taken once, before `.tessel` exists, and reused. Any change in the fingerprint
  // therefore comes from what vault_fingerprint itself looks up in that directory.
  auto walk = walk_bundle(vault.path(), config);
  ASSERT_TRUE(walk.has_value()) << walk.error();
  const std::uint64_t bare = vault_fingerprint(vault.path(), *walk, VaultDialect::obsidian);
  put_file(vault / ".tessel" / "graph.tsl.tmp.1.2", "x");
  put_file(vault / ".tessel" / "graph.tsl", "x");
  // If these files counted, saving the cache would change the very fingerprint it is checked
  // against, and no later open could be served from it.
  EXPECT_EQ(vault_fingerprint(vault.path(), *walk, VaultDialect::obsidian), bare);
  put_file(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\n");
  EXPECT_NE(vault_fingerprint(vault.path(), *walk, VaultDialect::obsidian), bare);
  // The declaration is present in both calls, and the two dialects still agree with each other.
  EXPECT_EQ(vault_fingerprint(vault.path(), *walk, VaultDialect::okf),
            vault_fingerprint(vault.path(), *walk, VaultDialect::loose));
}

}  // namespace
}  // namespace vantrel::ingest::vault
