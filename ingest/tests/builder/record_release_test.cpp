#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/build_entry.hpp"
#include "builder/code_graph_build.hpp"
#include "builder/load/graph_listing.hpp"
#include "builder/parse_source_tree.hpp"
#include "builder/record_release.hpp"
#include "builder/working_tree_build.hpp"
#include "graph/parallel/thread_start.hpp"

// A build whose parse records go to a RecordRelease, freed beside the caller, leaves the graph of a build that
// frees them before it returns: the hand-over comes after the last read of the records, whether the frees run on
// a thread of their own or, with threads refused, at the wait, and whether the owner still frees an earlier
// build's records.
namespace vantrel::ingest {
namespace {

namespace fs = std::filesystem;

// A real package of the standard library: classes, methods, imports and calls between its modules.
const fs::path kTree = "/usr/lib/python3.11/email";

std::vector<std::string> built_listing(RecordRelease* release) {
  TreeBuildRequest request;
  request.source = fs::canonical(kTree);
  request.release_records = release;
  auto built = build_working_tree(request);
  EXPECT_TRUE(built.has_value()) << built.error();
  if (!built) return {};
  return load::graph_listing(**built);
}

enum class Owner { none, handed_over, threads_refused, holding_earlier_records };

class RecordReleaseBuild : public ::testing::TestWithParam<Owner> {};

TEST_P(RecordReleaseBuild, GivesTheGraphOfTheInPlaceRelease) {
  const std::vector<std::string> in_place = built_listing(nullptr);
  // The tree's graph, not an empty one: its modules and the calls between them are there.
  ASSERT_GT(in_place.size(), 1000u);
  ASSERT_TRUE(std::any_of(in_place.begin(), in_place.end(),
                          [](const std::string& row) { return row.starts_with("edge\tCALLS\t"); }));

  std::vector<std::string> listing;
  RecordRelease release;
  switch (GetParam()) {
    case Owner::none:
      listing = built_listing(nullptr);
      break;
    case Owner::handed_over:
      listing = built_listing(&release);
      break;
    case Owner::threads_refused: {
      // The parse needs its pool: threads are refused from the build of the graph on.
      auto prepared = prepare_code_tree(fs::canonical(kTree), false, true, std::nullopt);
      ASSERT_TRUE(prepared.has_value()) << prepared.error();
      tessel::graph::parallel::ThreadStartRefusal refusal;
      auto built = build_code_graph(std::move(prepared->result), std::move(prepared->manifest), prepared->root_dir,
                                    false, false, &release);
      ASSERT_TRUE(built.has_value()) << built.error();
      release.wait();
      listing = load::graph_listing(*built->graph);
      break;
    }
    case Owner::holding_earlier_records: {
      const fs::path roots[] = {kTree};
      release.hand_over(parse_source_tree(roots, kTree, false, std::nullopt));
      listing = built_listing(&release);
      break;
    }
  }
  release.wait();
  EXPECT_EQ(listing, in_place);
}

std::string owner_name(const ::testing::TestParamInfo<Owner>& info) {
  constexpr const char* kNames[] = {"None", "HandedOver", "ThreadsRefused", "HoldingEarlierRecords"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Owners, RecordReleaseBuild,
                         ::testing::Values(Owner::none, Owner::handed_over, Owner::threads_refused,
                                           Owner::holding_earlier_records),
                         owner_name);

}  // namespace
}  // namespace vantrel::ingest
