/*
 * Checks how capture is switched on for a graph and which log position a saved file names. One
 * suite enables capture with capacities at and around the limits and reads the outcome back from
 * the returned status, the status snapshot and the backend's recording state; a single test then
 * enables twice on the same graph. The other suite plants a held handoff, may open a live log and
 * publish into it, and compares what build_file_metadata records. Every test starts from its own
 * empty graph.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/cdc/cdc_switch.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/storage/recording_backend.hpp"

namespace tessel::graph::cdc {
namespace {

using dir_graph::DirGraph;

struct EnableCase {
  std::string name;
  std::optional<std::uint64_t> capacity;
  std::optional<std::uint64_t> kept;  // none: refused with `message`
  std::string message;
};
void PrintTo(const EnableCase& c, std::ostream* os) { *os << c.name; }

class CdcEnableCapacity : public ::testing::TestWithParam<EnableCase> {};

TEST_P(CdcEnableCapacity, IsBetweenOneAndTheMaximum) {
  const EnableCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  const auto status = cdc_enable(graph, c.capacity, CdcEnrichment::Full);
  // A refused capacity must leave the graph as it was: no status to read and no recording state on
  // the backend.
  if (!c.kept) {
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), c.message);
    EXPECT_FALSE(cdc_status_snapshot(graph).has_value());
    EXPECT_EQ(graph_backend(graph).recording(), nullptr);
    return;
  }
  ASSERT_TRUE(status.has_value()) << status.error().message();
  // The epoch and log_id are copied from the status under test, so they match by construction; the
  // comparison pins the capacity, the three counters and the enrichment.
  EXPECT_EQ(*status, (CdcStatus{status->epoch, *c.kept, 0, 1, 0, CdcEnrichment::Full, status->log_id}));
  ASSERT_NE(graph_backend(graph).recording(), nullptr);
  EXPECT_TRUE(graph_backend(graph).recording()->enrich_images);
}

// The accepted range is closed at both ends: 1 and 10,000,000 pass, while 0 and 10,000,001 are
// refused with the full message text. Leaving the capacity out gives 65536.
INSTANTIATE_TEST_SUITE_P(
    Capacities, CdcEnableCapacity,
    ::testing::Values(
        EnableCase{"Default", std::nullopt, 65536, ""}, EnableCase{"One", 1, 1, ""},
        EnableCase{"Maximum", 10'000'000, 10'000'000, ""},
        EnableCase{"Zero", 0, std::nullopt,
                   "Invalid argument: change-data-capture capacity must be at least 1 event; a capacity of 0 would "
                   "evict every event before a consumer could read it."},
        EnableCase{"AboveTheMaximum", 10'000'001, std::nullopt,
                   "Invalid argument: change-data-capture capacity 10000001 exceeds the maximum of 10000000 events. "
                   "The log is held in memory, so its bound is a memory bound; keep a retention window a consumer "
                   "can actually catch up across, not an unbounded one."}),
    [](const auto& info) { return info.param.name; });

TEST(CdcEnable, AgainKeepsTheEpochAndSwitchesBeforeImagesWithTheEnrichment) {
  DirGraph graph = DirGraph::new_empty();
  const auto first = cdc_enable(graph, 5, CdcEnrichment::Full);
  ASSERT_TRUE(first.has_value());
  // Passing no capacity the second time does not keep the 5 of the first call; it goes back to the
  // default of 65536. The epoch and log_id must stay those of the first call.
  const auto second = cdc_enable(graph, std::nullopt, CdcEnrichment::Off);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, (CdcStatus{first->epoch, 65536, 0, 1, 0, CdcEnrichment::Off, first->log_id}));
  EXPECT_FALSE(graph_backend(graph).recording()->enrich_images);
}

struct HandoffCase {
  std::string name;
  std::optional<dir_graph::CdcHandoff> held;
  // Zero and negative differ: 0 opens a log and publishes nothing, so a handoff at position 0 is
  // still expected.
  int published;  // events published into a live log; negative: capture off
};
void PrintTo(const HandoffCase& c, std::ostream* os) { *os << c.name; }

class CdcSavedHandoff : public ::testing::TestWithParam<HandoffCase> {};

TEST_P(CdcSavedHandoff, NamesTheLiveLogElseTheHeldHandoff) {
  const HandoffCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  set_graph_cdc_handoff(graph, c.held);
  std::optional<dir_graph::CdcHandoff> expected = c.held;
  if (c.published >= 0) {
    const auto status = cdc_enable(graph, std::nullopt, CdcEnrichment::Off);
    ASSERT_TRUE(status.has_value());
    std::vector<CdcEvent> events(static_cast<std::size_t>(c.published),
                                 CdcEvent{CdcNodeChange{"Item", std::nullopt, std::nullopt, datatypes::Value::int64(1)},
                                          CdcOperation::Create});
    cdc_publish_events(graph, std::move(events));
    // A live log replaces the held value as a whole: with {3, 99} held and two events published,
    // the metadata must name the new epoch and 2.
    expected = dir_graph::CdcHandoff{status->epoch, static_cast<std::uint64_t>(c.published)};
  }
  EXPECT_EQ(io::metadata::build_file_metadata(graph, 1).cdc_handoff, expected);
}

INSTANTIATE_TEST_SUITE_P(Saves, CdcSavedHandoff,
                         ::testing::Values(HandoffCase{"Nothing", std::nullopt, -1},
                                           HandoffCase{"HeldFromALoad", dir_graph::CdcHandoff{3, 99}, -1},
                                           HandoffCase{"LiveLogWins", dir_graph::CdcHandoff{3, 99}, 2},
                                           HandoffCase{"FreshLog", std::nullopt, 0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::cdc
