#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "dispatch/query_freshness.hpp"
#include "dispatch/run_command.hpp"
#include "freshness/status_command.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;
using tessel::testing::TempDir;

TEST(QueryFreshness, AbsentArtifactIsNotFoundBeforeAnyFreshnessCheck) {
  TempDir dir;
  auto result = check_query_artifact(dir / "none.tsl", true);
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().is_stale_graph());
  EXPECT_EQ(result.error().message(),
            "graph artifact not found: " + (dir / "none.tsl").string() + " \u2014 build one with `vantrel build <dir>`");
}

TEST(QueryFreshness, ArtifactThatIsNotARegularFileIsRefusedBeforeLoading) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.tsl").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir / "device.tsl");  // read-only target, never written
  for (const char* name : {"pipe.tsl", "device.tsl"}) {
    auto result = check_query_artifact(dir / name, false);
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_EQ(result.error().message(), "graph artifact is not a regular file: " + (dir / name).string());
  }
  // A directory goes on to the load, which names it as a disk-mode graph.
  fs::create_directory(dir / "disk");
  EXPECT_TRUE(check_query_artifact(dir / "disk", false).has_value());
}

TEST(QueryFreshness, ArtifactWithoutSidecarWarnsOrIsRefused) {
  TempDir dir;
  std::ofstream(dir / "g.tsl") << "x";
  auto warned = check_query_artifact(dir / "g.tsl", false);
  ASSERT_TRUE(warned.has_value());
  EXPECT_EQ(warned->value_or(""), "graph is missing: graph artifact or metadata sidecar is missing");
  auto refused = check_query_artifact(dir / "g.tsl", true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is_stale_graph());
  EXPECT_EQ(refused.error().message(), "--require-fresh: refusing to query " + (dir / "g.tsl").string() +
                                           " \u2014 graph is missing: graph artifact or metadata sidecar is missing");
  EXPECT_EQ(exit_status_of(Invocation{std::nullopt, std::unexpected(refused.error())}), 3);
}

TEST(QueryFreshness, UnreadableSidecarWarnsWithoutTheParserMessage) {
  TempDir dir;
  std::ofstream(dir / "g.tsl") << "x";
  std::ofstream(dir / "g.tsl.meta.json") << "{oops";
  const std::string canonical = fs::canonical(dir / "g.tsl").string();
  EXPECT_EQ(freshness_warning(dir / "g.tsl").value_or(""),
            "freshness could not be verified: invalid metadata sidecar: " + canonical + ".meta.json");
}

TEST(QueryFreshness, QueryArgumentOtherThanLoneDashIsTheStatement) {
  EXPECT_EQ(query_statement(" -").value(), " -");
  EXPECT_EQ(query_statement("MATCH (n) RETURN n").value(), "MATCH (n) RETURN n");
}

TEST(CliError, ChainJoinsCausesOutermostFirst) {
  const CliError error("could not load graph artifact g.tsl", CliError("bad header", CliError("unexpected end of file")));
  EXPECT_EQ(error.chain_text(), "could not load graph artifact g.tsl: bad header: unexpected end of file");
  EXPECT_EQ(exit_status_of(Invocation{std::nullopt, std::unexpected(error)}), 1);
  EXPECT_EQ(exit_status_of(Invocation{std::nullopt, {}}), 0);
  EXPECT_EQ(exit_status_of(Invocation{2, {}}), 2);
}

}  // namespace
}  // namespace vantrel::cli
