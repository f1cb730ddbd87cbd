#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "build/build_command.hpp"
#include "dispatch/query_rendering.hpp"
#include "dispatch/run_command.hpp"
#include "datatypes/data_frame.hpp"
#include "freshness/status_command.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;
using tessel::codec::json::JsonValue;
using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::dir_graph::SharedGraph;
using tessel::testing::TempDir;

// A stand-in for the working-tree build: one node of `type` per tracked file it was told about.
TreeBuilder graph_of(std::string type, int nodes, TreeBuildRequest* seen = nullptr) {
  return [type, nodes, seen](const TreeBuildRequest& request) -> std::expected<SharedGraph, std::string> {
    if (seen != nullptr) *seen = request;
    auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < nodes; ++i) rows.push_back({Value::string("f" + std::to_string(i))});
    auto frame = DataFrame::from_rows({"path"}, std::move(rows));
    if (!frame) return std::unexpected(frame.error());
    auto added = tessel::graph::mutation::add_nodes_batch(*graph, std::move(*frame), type, "path", std::nullopt,
                                                          std::nullopt);
    if (!added) return std::unexpected(added.error());
    return graph;
  };
}

std::string member(const JsonValue& object, const char* key) { return *object.as_object()->at(key).as_string(); }

class BuildCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = fs::canonical(dir_.path()) / "src";
    fs::create_directories(source_);
    std::ofstream(source_ / "m.py") << "x = 1\n";
  }
  BuildArgs args() const {
    BuildArgs a;
    a.source = source_;
    return a;
  }
  TempDir dir_;
  fs::path source_;
};

TEST_F(BuildCommand, SavesArtifactAndSidecarThatReadFresh) {
  TreeBuildRequest seen;
  BuildArgs a = args();
  a.no_tests = true;
  a.max_loc_per_file = 500;
  auto summary = build_command(a, graph_of("File", 3, &seen));
  ASSERT_TRUE(summary.has_value()) << summary.error().chain_text();
  const fs::path artifact = source_ / ".tessel" / "code-review.tsl";
  EXPECT_EQ(member(*summary, "graph"), artifact.string());
  EXPECT_EQ(member(*summary, "status"), "built");
  EXPECT_EQ(member(*summary, "mode"), "working-tree");
  EXPECT_EQ(freshness::status_text(*summary, false), "built: " + artifact.string() + "\n");
  EXPECT_FALSE(seen.include_tests);
  EXPECT_EQ(seen.max_loc_per_file, 500u);
  EXPECT_EQ(seen.source, source_);

  const JsonValue verdict = freshness::status_command(artifact).value();
  EXPECT_EQ(member(verdict, "status"), "fresh");
  auto loaded = tessel::graph::io::load_graph_default(artifact);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(tessel::graph::storage::storage_node_count((*loaded)->backend), 3u);
}

TEST_F(BuildCommand, EditDuringTheBuildReadsStale) {
  const TreeBuilder editing = [&](const TreeBuildRequest& request) {
    std::ofstream(source_ / "m.py") << "x = 2\n";  // the tree changes while it is being built
    return graph_of("File", 1)(request);
  };
  ASSERT_TRUE(build_command(args(), editing).has_value());
  const JsonValue verdict = freshness::status_command(source_ / ".tessel" / "code-review.tsl").value();
  EXPECT_EQ(member(verdict, "reason"), "source changed since the graph was built");
}

TEST_F(BuildCommand, EmptyGraphWritesNothing) {
  auto summary = build_command(args(), graph_of("Function", 2));
  ASSERT_FALSE(summary.has_value());
  const fs::path artifact = source_ / ".tessel" / "code-review.tsl";
  EXPECT_EQ(summary.error().message(), "graph is empty \u2014 no source files or docs were ingested under " +
                                           source_.string() + "; not writing " + artifact.string() +
                                           ". Check that the source path points at the code you meant to ingest.");
  EXPECT_FALSE(fs::exists(artifact));
  EXPECT_FALSE(fs::exists(freshness::sidecar_path(artifact)));
}

TEST_F(BuildCommand, RelativeOutputIsRecordedAsGiven) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  BuildArgs a = args();
  a.output = "out.tsl";
  auto summary = build_command(a, graph_of("Doc", 1));
  fs::current_path(previous);
  ASSERT_TRUE(summary.has_value()) << summary.error().chain_text();
  EXPECT_TRUE(fs::exists(dir_.path() / "out.tsl"));
  std::ifstream sidecar(dir_.path() / "out.tsl.meta.json");
  const std::string text{std::istreambuf_iterator<char>(sidecar), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("\"output\": \"out.tsl\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"max_loc_per_file\": null"), std::string::npos) << text;
}

TEST_F(BuildCommand, ManifestSourcePutsArtifactBesideIt) {
  std::ofstream(source_ / "pyproject.toml") << "[project]\nname = \"x\"\n";
  EXPECT_EQ(default_artifact_path(source_ / "pyproject.toml"), source_ / ".tessel" / "code-review.tsl");
  EXPECT_EQ(default_artifact_path(source_), source_ / ".tessel" / "code-review.tsl");
}

TEST_F(BuildCommand, ErrorsNameWhatFailed) {
  BuildArgs missing = args();
  missing.source = dir_.path() / "nope";
  auto absent = build_command(missing, graph_of("File", 1));
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().message(), "source does not exist: " + (dir_.path() / "nope").string());
  ASSERT_NE(absent.error().cause(), nullptr);

  BuildArgs revisions = args();
  revisions.revs = {"a", "b"};
  auto refused = build_command(revisions, graph_of("File", 1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message().find("revision builder"), std::string::npos);
  EXPECT_FALSE(fs::exists(source_ / ".tessel"));

  auto failing = build_command(args(), [](const TreeBuildRequest&) -> std::expected<SharedGraph, std::string> {
    return std::unexpected(std::string("parser exploded"));
  });
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(failing.error().chain_text(), "parser exploded");
}

}  // namespace
}  // namespace vantrel::cli

namespace vantrel::cli {
namespace {

TEST_F(BuildCommand, QueryReadsTheBuiltArtifactInEachFormat) {
  ASSERT_TRUE(build_command(args(), graph_of("File", 3)).has_value());
  const fs::path artifact = source_ / ".tessel" / "code-review.tsl";
  const auto run_query = [&](QueryFormat format) {
    QueryArgs query;
    query.query = "MATCH (f:File) RETURN count(f) AS n";
    query.graph = artifact;
    query.format = format;
    query.require_fresh = true;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto result = run_command(Cli{query});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.has_value()) << result.error().chain_text();
    EXPECT_EQ(err, "1 row(s)\n");
    return out;
  };
  EXPECT_EQ(run_query(QueryFormat::Json), "{\"columns\":[\"n\"],\"rows\":[[3]]}\n");
  EXPECT_EQ(run_query(QueryFormat::Human), "n\n3\n");
  EXPECT_EQ(run_query(QueryFormat::Csv), "n\n3\n");

  QueryArgs mutation;
  mutation.query = "CREATE (n:File {path: 'x'})";
  mutation.graph = artifact;
  auto refused = run_command(Cli{mutation});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), kQueryReadOnlyText);
}

}  // namespace
}  // namespace vantrel::cli
