#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

// What a plain query prints after its rows, and what --require-fresh refuses with, for an artifact beside
// each kind of sidecar. "{sidecar}" stands for the canonical path of the sidecar.
struct SidecarCase {
  std::string name;
  std::optional<std::string> sidecar;  // none: the artifact was saved without one
  std::optional<std::string> warning;  // after a plain query
  std::string refusal;                 // the reason --require-fresh gives
};

class QueryFreshnessOfSidecar : public ::testing::TestWithParam<SidecarCase> {};

TEST_P(QueryFreshnessOfSidecar, WarnsOnlyAboutWhatItCanJudge) {
  const SidecarCase& c = GetParam();
  TempDir dir;
  std::ofstream(dir / "g.tsl") << "x";
  if (c.sidecar) std::ofstream(dir / "g.tsl.meta.json") << *c.sidecar;
  const auto fill = [&](std::string text) {
    if (const auto at = text.find("{sidecar}"); at != std::string::npos) {
      text.replace(at, 9, fs::canonical(dir / "g.tsl").string() + ".meta.json");
    }
    return text;
  };
  auto plain = check_query_artifact(dir / "g.tsl", false);
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  EXPECT_EQ(*plain, c.warning ? std::optional(fill(*c.warning)) : std::nullopt);
  EXPECT_EQ(freshness_warning(dir / "g.tsl").value_or(""), fill(c.refusal));
  auto refused = check_query_artifact(dir / "g.tsl", true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is_stale_graph());
  EXPECT_EQ(refused.error().message(),
            "--require-fresh: refusing to query " + (dir / "g.tsl").string() + " \u2014 " + fill(c.refusal));
  EXPECT_EQ(exit_status_of(Invocation{std::nullopt, std::unexpected(refused.error())}), 3);
}

constexpr const char* kNoSidecar = "graph is missing: graph artifact or metadata sidecar is missing";
constexpr const char* kUnreadable = "freshness could not be verified: invalid metadata sidecar: {sidecar}";
constexpr const char* kOldFormat = "graph is stale: unsupported metadata format";

INSTANTIATE_TEST_SUITE_P(
    Sidecars, QueryFreshnessOfSidecar,
    ::testing::Values(
        // Saved by the engine, not by a build: nothing recorded to be stale against, and the graph is there.
        SidecarCase{"None", std::nullopt, std::nullopt, kNoSidecar},
        // The parser's own message stays out of the warning.
        SidecarCase{"Unreadable", "{oops", kUnreadable, kUnreadable},
        SidecarCase{"OfAnotherFormat", R"({"format": 1})", kOldFormat, kOldFormat}),
    [](const auto& info) { return info.param.name; });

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
