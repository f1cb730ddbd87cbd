#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dispatch/query_bounds.hpp"
#include "dispatch/query_freshness.hpp"
#include "dispatch/run_command.hpp"
#include "freshness/sidecar.hpp"
#include "freshness/status_command.hpp"
#include "support/param_names.hpp"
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
void PrintTo(const SidecarCase& c, std::ostream* os) { *os << c.name; }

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

constexpr const char* kNoSidecar =
    "the graph has no freshness sidecar: {sidecar} is missing, so the source state it was built from is not recorded";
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

// Every query runs under a deadline: --timeout's, else the default the MCP servers share; the freshness check
// counts against it.
struct DeadlineCase {
  const char* name;
  std::optional<double> timeout;
  std::chrono::nanoseconds expected;
};
void PrintTo(const DeadlineCase& c, std::ostream* out) { *out << c.name; }

class QueryDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(QueryDeadline, StartsAtTheCommandAndLastsTheTimeout) {
  QueryArgs args;
  args.timeout = GetParam().timeout;
  const QueryClock::time_point now{std::chrono::hours(1)};
  auto options = execution_options(args, now);
  ASSERT_TRUE(options.has_value());
  ASSERT_TRUE(options->deadline && options->started_at);
  EXPECT_EQ(*options->started_at, now);
  EXPECT_EQ(*options->deadline - now, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    QueryFreshness, QueryDeadline,
    ::testing::Values(DeadlineCase{"default_of_every_front_end", std::nullopt, std::chrono::seconds(180)},
                      DeadlineCase{"fraction_of_a_second", 2.5, std::chrono::milliseconds(2500)},
                      DeadlineCase{"one_nanosecond", 1e-9, std::chrono::nanoseconds(1)},
                      DeadlineCase{"largest_accepted", 1e9, std::chrono::seconds(1'000'000'000)}),
    tessel::test_support::CaseName{});

struct FreshnessBoundsCase {
  const char* name;
  std::optional<double> timeout;
  bool require_fresh;
  std::optional<std::uint64_t> max_entries;
  std::chrono::nanoseconds check_time;
  const char* deadline_text;
};
void PrintTo(const FreshnessBoundsCase& c, std::ostream* out) { *out << c.name; }

class QueryFreshnessBounds : public ::testing::TestWithParam<FreshnessBoundsCase> {};

// The advisory check stops at its own ceilings, whose texts name --require-fresh, which lifts them; it never
// outlasts the query's deadline, whose text names --timeout. Under --require-fresh only the deadline holds.
TEST_P(QueryFreshnessBounds, CeilingsNameTheOptionThatLiftsThem) {
  QueryArgs args;
  args.timeout = GetParam().timeout;
  args.require_fresh = GetParam().require_fresh;
  const QueryClock::time_point now{std::chrono::hours(1)};
  const freshness::CheckBounds bounds = freshness_bounds(args, execution_options(args, now).value());
  EXPECT_EQ(bounds.max_entries, GetParam().max_entries);
  if (GetParam().max_entries) {
    EXPECT_EQ(bounds.entries_text,
              "the source tree holds more than 100000 entries, more than a query walks to check it; pass "
              "--require-fresh to check it in full");
  }
  ASSERT_TRUE(bounds.deadline.has_value());
  EXPECT_EQ(*bounds.deadline - now, GetParam().check_time);
  EXPECT_EQ(bounds.deadline_text, GetParam().deadline_text);
}

INSTANTIATE_TEST_SUITE_P(
    QueryFreshness, QueryFreshnessBounds,
    ::testing::Values(
        FreshnessBoundsCase{"advisory_default_deadline", std::nullopt, false, kFreshnessMaxEntries,
                            std::chrono::seconds(5),
                            "the check took longer than 5 s; pass --require-fresh to check it in full"},
        FreshnessBoundsCase{"advisory_short_timeout", 1.5, false, kFreshnessMaxEntries, std::chrono::milliseconds(1500),
                            "the check ran past the query's deadline of 1.5 s; give a larger --timeout"},
        FreshnessBoundsCase{"required_default_deadline", std::nullopt, true, std::nullopt, std::chrono::seconds(180),
                            "the check ran past the query's deadline of 180 s; give a larger --timeout"},
        FreshnessBoundsCase{"required_long_timeout", 600.0, true, std::nullopt, std::chrono::seconds(600),
                            "the check ran past the query's deadline of 600 s; give a larger --timeout"}),
    tessel::test_support::CaseName{});

// A recorded source tree past the walk's ceiling is not walked on: the query warns that freshness could not be
// verified, or refuses under --require-fresh.
TEST(QueryFreshness, SourceTreePastTheCeilingIsUnverified) {
  TempDir dir;
  const std::string source = fs::canonical(dir.path()).string() + "/src";
  for (const char* name : {"a.py", "b.py", "c.py"}) {
    fs::create_directories(source);
    std::ofstream(fs::path(source) / name) << name;
  }
  const fs::path graph = dir / "g.tsl";
  std::ofstream(graph) << "x";
  freshness::SidecarRecord record;
  record.source = source;
  record.mode = "working-tree";
  ASSERT_TRUE(freshness::write_sidecar(freshness::sidecar_path(graph), record));
  QueryArgs args;
  auto bounds = freshness_bounds(args, execution_options(args, QueryClock::now()).value());
  bounds.max_entries = 2;
  auto warned = check_query_artifact(graph, false, bounds);
  ASSERT_TRUE(warned.has_value());
  EXPECT_EQ(warned->value_or(""), "freshness could not be verified: " + bounds.entries_text);
  auto refused = check_query_artifact(graph, true, bounds);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is_stale_graph());
  EXPECT_EQ(refused.error().message(), "--require-fresh: refusing to query " + graph.string() +
                                           " \u2014 freshness could not be verified: " + bounds.entries_text);
  // Within the ceiling the check completes: the recorded fingerprints do not match, so the graph is stale.
  bounds.max_entries = 4;
  EXPECT_EQ(check_query_artifact(graph, false, bounds)->value_or(""),
            "graph is stale: source changed since the graph was built");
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
