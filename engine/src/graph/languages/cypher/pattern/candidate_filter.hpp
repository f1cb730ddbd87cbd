#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/property_conditions.hpp"
#include "graph/parallel/region_state.hpp"

namespace tessel::graph::storage {
class NodeRecordLookup;
}

// The last step of every node scan: the candidates a source produced are tested against the node pattern
// (its labels, then its property map), in candidate order. Long lists go to the query pool when the
// statement allows parallel reads; the answer is the same list in the same order either way.
namespace tessel::graph::languages::cypher::pattern {

// Candidates from which a scan may go parallel: 20,000 when the first candidate's type compiles the map into
// column tests (cheap per node), 5,000 when every node takes the per-property test.
inline constexpr std::size_t kParallelScanCandidates = 20'000;
inline constexpr std::size_t kParallelScanUncompiled = 5'000;

// What one node must pass: the pattern's labels when `test_labels` is set, and the resolved property map
// when there is one.
struct CandidateTest {
  const NodePattern* pattern = nullptr;
  bool test_labels = false;
  const ResolvedProperties* properties = nullptr;
  // The pattern's alternatives resolved for this scan, when it has many.
  const ResolvedAlternatives* alternatives = nullptr;
};

// The per-node test, with the caller's tester keeping the column filter between nodes and the caller's
// lookup, made once for its pass over the candidates, reading their records.
bool candidate_accepts(const PatternMatcher& m, const CandidateTest& test, const storage::NodeRecordLookup& records,
                       NodeIndex node, NodePropertyTester& tester);

// The candidates that pass, in candidate order, or the node-scan deadline or cancel text.
Outcome<std::vector<NodeIndex>> filter_candidate_nodes(const PatternMatcher& m, std::span<const NodeIndex> candidates,
                                                       const CandidateTest& test);

// Whether a list of `count` candidates would be filtered on the query pool.
bool scan_goes_parallel(const PatternMatcher& m, std::span<const NodeIndex> candidates, const CandidateTest& test);

// One chunk of a parallel scan: the per-node test over the chunk in order with the chunk's own column
// filter, honouring the region's stop flag before every candidate and the deadline and cancel flag before
// the first and every 4096th. Appends what passes to `out`; false when the chunk failed.
bool matcher_node_scan_parallel_chunk(const PatternMatcher& m, const CandidateTest& test, parallel::RegionState& state,
                                      std::span<const NodeIndex> chunk, std::vector<NodeIndex>& out);

}  // namespace tessel::graph::languages::cypher::pattern
