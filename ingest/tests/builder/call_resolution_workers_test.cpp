#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "builder/dedup_parse_result.hpp"
#include "builder/js_workspace/js_workspace.hpp"
#include "builder/load/stages.hpp"
#include "builder/parse_source_tree.hpp"
#include "graph/parallel/available_parallelism.hpp"

// Call resolution makes its matches and its edges side by side: on 1, 2 or 8 processors it gives the same CALLS
// rows, in the same order, with the same counters, on a real tree.
namespace vantrel::ingest {
namespace {

namespace fs = std::filesystem;

// Real packages of the standard library, calls within and between their modules.
const fs::path kRoot = "/usr/lib/python3.11";
const fs::path kPackages[] = {kRoot / "asyncio", kRoot / "email",    kRoot / "http",
                              kRoot / "multiprocessing", kRoot / "unittest", kRoot / "xml"};

// Narrows the calling thread (and so the threads it starts) to the first `count` processors of its affinity
// mask, or all of them when it holds fewer; restores the mask when it goes.
class FirstProcessors {
 public:
  explicit FirstProcessors(unsigned count) {
    sched_getaffinity(0, sizeof(saved_), &saved_);
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    unsigned kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &narrowed);
        ++kept;
      }
    }
    sched_setaffinity(0, sizeof(narrowed), &narrowed);
  }
  ~FirstProcessors() { sched_setaffinity(0, sizeof(saved_), &saved_); }
  FirstProcessors(const FirstProcessors&) = delete;
  FirstProcessors& operator=(const FirstProcessors&) = delete;

 private:
  cpu_set_t saved_;
};

ParseResult parsed() {
  ParseResult parse = parse_source_tree(kPackages, kRoot, false, std::nullopt);
  dedup_parse_result(parse);
  return parse;
}

call_edges::CallEdges resolved_on(const ParseResult& parse, unsigned processors) {
  FirstProcessors narrowed(processors);
  const js_workspace::JsWorkspace workspace;
  return load::resolve_calls(parse, workspace, nullptr);
}

class CallResolutionWorkers : public ::testing::TestWithParam<unsigned> {};

TEST_P(CallResolutionWorkers, GiveTheRowsOfOneProcessor) {
  const ParseResult parse = parsed();
  const call_edges::CallEdges one = resolved_on(parse, 1);
  // Thousands of rows: enough for every thread to take ranges of its own.
  ASSERT_GT(one.edges.size(), 2000u);
  const call_edges::CallEdges many = resolved_on(parse, GetParam());
  EXPECT_EQ(many.edges, one.edges);
  EXPECT_EQ(many.stats, one.stats);
}

INSTANTIATE_TEST_SUITE_P(Processors, CallResolutionWorkers, ::testing::Values(1u, 2u, 8u));

}  // namespace
}  // namespace vantrel::ingest
