#include "graph/languages/cypher/pattern/candidate_filter.hpp"

#include <algorithm>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace {

bool has_property_map(const CandidateTest& test) {
  return test.properties != nullptr && (test.properties->never || !test.properties->conditions.empty());
}

std::size_t parallel_threshold(const PatternMatcher& m, std::span<const NodeIndex> candidates,
                               const CandidateTest& test) {
  if (!has_property_map(test)) return kParallelScanCandidates;
  if (candidates.empty()) return kParallelScanUncompiled;
  const storage::NodeRecord* first = storage::storage_node_record(graph_backend(m.graph()), candidates.front());
  if (first == nullptr) return kParallelScanUncompiled;
  NodePropertyTester probe;
  const ColumnFilter* filter = probe.filter_for(m.graph(), first->node_type, test.properties->conditions);
  return filter != nullptr && filter->entries ? kParallelScanCandidates : kParallelScanUncompiled;
}

// Rejects candidates from their column rows alone, without reading their records: a node whose row the
// first candidate's store names (see `ConsecutiveRows`) and whose cells the compiled column filter refuses
// (row by row, or for the whole column at once where it can) fails the property map, so `candidate_accepts`
// would refuse it too. Every other node, and every node the filter accepts or leaves undecided, takes the
// per-node test. Off when the map reads the id or title (the record's own decides those) or does not compile,
// on disk storage (its records are read through its own arena), for a few candidates (compiling its filter
// costs more than the record reads it could spare them: an anchored match tests one node per row it extends),
// from the point where guesses miss often (nodes not in row order), where the record read on every miss
// would cost more than it saves, and from the point where it refuses too few of the candidates it has seen:
// every candidate it does not refuse takes the row test twice, here and in `candidate_accepts`.
class RowRejection {
 public:
  RowRejection(const PatternMatcher& m, std::span<const NodeIndex> candidates, const CandidateTest& test)
      : rows_() {
    if (!has_property_map(test) || test.properties->never || candidates.size() < kMinCandidates) return;
    if (!storage::storage_records_resident(graph_backend(m.graph()))) return;
    const storage::NodeRecord* first = storage::storage_node_record(graph_backend(m.graph()), candidates.front());
    if (first == nullptr) return;
    const ColumnFilter* filter = tester_.filter_for(m.graph(), first->node_type, test.properties->conditions);
    if (filter == nullptr || !filter->entries || filter->store == nullptr || filter->reads_id_or_title) return;
    filter_ = filter;
    rows_ = storage::ConsecutiveRows(filter->segment, storage::store_row_node_list(filter->store.get()));
    // The whole column answered at once when the candidates are most of its rows.
    if (2 * candidates.size() >= filter->segment.count) refused_ = column_filter_refused_rows(*filter);
    refusals_per_twelve_ = refused_ ? kRefusalsPerTwelveColumnAnswered : kRefusalsPerTwelveRowTested;
  }

  RowRejection(const RowRejection&) = delete;
  RowRejection& operator=(const RowRejection&) = delete;

  bool rejects(const storage::NodeRecordLookup& records, NodeIndex node) {
    if (filter_ == nullptr) return false;
    ++seen_;
    if (std::uint32_t row = 0; rows_.take(node, row)) {
      // The id and title kinds are not read: the filter reads neither column.
      const bool refused = refused_ ? (*refused_)[row] != 0
                                    : column_filter_matches_row(*filter_, datatypes::ValueKind::Null,
                                                                datatypes::ValueKind::Null, row) == RowMatch::no_match;
      if (refused) {
        ++refusals_;
        return true;
      }
      if (seen_ > kRefusalWindow && refusals_ * 12 < seen_ * refusals_per_twelve_) filter_ = nullptr;
      return false;
    }
    const storage::NodeRecord* record = records(node);
    const storage::ColumnRow* row = record != nullptr && record->node_type == filter_->type_key ? record->column_row()
                                                                                               : nullptr;
    rows_.resume_after(row != nullptr && rows_.holds_present(row->row) ? std::optional<std::uint32_t>(row->row)
                                                                       : std::nullopt);
    if (++misses_ > kMissesTolerated && misses_ * 8 > seen_) filter_ = nullptr;
    return false;
  }

 private:
  static constexpr std::uint64_t kMissesTolerated = 64;
  static constexpr std::size_t kMinCandidates = 64;
  // Candidates seen before the share of refusals is judged.
  static constexpr std::uint64_t kRefusalWindow = 256;
  // How many of every twelve candidates seen must be refused for the rejection to stay on. A refusal spares
  // the record read and the per-node test; every other candidate pays the rejection's own test on top of them.
  // The row test of a compiled comparison costs about 200 instructions, the record read and the rest of the
  // per-node test about 110 and the row guess about 25, so refusals pay from about 70% of the candidates. A
  // whole column answered at once costs a byte read per candidate: there refusals pay from about a quarter.
  static constexpr std::uint64_t kRefusalsPerTwelveRowTested = 8;
  static constexpr std::uint64_t kRefusalsPerTwelveColumnAnswered = 3;
  NodePropertyTester tester_;
  const ColumnFilter* filter_ = nullptr;
  storage::ConsecutiveRows rows_;
  // Per row of the store, whether the filter refuses it (`column_filter_refused_rows`), when it could say.
  std::optional<std::vector<std::uint8_t>> refused_;
  std::uint64_t seen_ = 0;
  std::uint64_t misses_ = 0;
  std::uint64_t refusals_ = 0;
  // Of every twelve candidates seen, how many must be refused: the cost of the rejection's own test decides.
  std::uint64_t refusals_per_twelve_ = kRefusalsPerTwelveRowTested;
};

parallel::RegionState& with_deadline(parallel::RegionState& state, const PatternMatcher& m) {
  state.deadline = m.ex->deadline.deadline;
  state.cancel_flag = m.ex->deadline.cancel_flag.get();
  return state;
}

}  // namespace

bool candidate_accepts(const PatternMatcher& m, const CandidateTest& test, const storage::NodeRecordLookup& records,
                       NodeIndex node, NodePropertyTester& tester) {
  if (test.test_labels && !node_has_pattern_labels(m.graph(), node, *test.pattern, test.alternatives)) return false;
  if (!statement_admits_node(*m.ex, node)) return false;
  if (test.properties == nullptr) return true;
  if (test.properties->never) return false;
  if (test.properties->conditions.empty()) return true;
  return tester.matches_record(m.graph(), records(node), test.properties->conditions);
}

bool scan_goes_parallel(const PatternMatcher& m, std::span<const NodeIndex> candidates, const CandidateTest& test) {
  // Disk storage reads records through its own pinned arena and always scans on one thread.
  if (!m.parallel_scans || !storage::storage_reads_in_parallel(graph_backend(m.graph()))) return false;
  if (candidates.size() < kParallelScanUncompiled) return false;
  return candidates.size() >= parallel_threshold(m, candidates, test);
}

bool matcher_node_scan_parallel_chunk(const PatternMatcher& m, const CandidateTest& test, parallel::RegionState& state,
                                      std::span<const NodeIndex> chunk, std::vector<NodeIndex>& out) {
  NodePropertyTester tester;
  const storage::NodeRecordLookup records(graph_backend(m.graph()));
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    if (parallel::region_item_guard(state, (i & 0xFFF) == 0, kNodeScanTimedOut)) return false;
    if (candidate_accepts(m, test, records, chunk[i], tester)) out.push_back(chunk[i]);
  }
  return true;
}

Outcome<std::vector<NodeIndex>> filter_candidate_nodes(const PatternMatcher& m, std::span<const NodeIndex> candidates,
                                                       const CandidateTest& test) {
  std::vector<NodeIndex> out;
  if (candidates.empty()) return out;
  if (!scan_goes_parallel(m, candidates, test)) {
    NodePropertyTester tester;
    const storage::NodeRecordLookup records(graph_backend(m.graph()));
    RowRejection rejection(m, candidates, test);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if ((i & 0xFFF) == 0) {
        if (auto ok = check_node_scan_deadline(m); !ok) return executor::fail(std::move(ok.error()));
      }
      // The list being made holds node numbers alone.
      if (m.release != nullptr) m.release->at_release_point();
      if (rejection.rejects(records, candidates[i])) continue;
      if (candidate_accepts(m, test, records, candidates[i], tester)) out.push_back(candidates[i]);
    }
    return out;
  }

  const std::size_t workers = parallel::region_width(m.ex->query_pool);
  const std::size_t chunk = std::max<std::size_t>(1, (candidates.size() + 4 * workers - 1) / (4 * workers));
  const std::size_t chunks = (candidates.size() + chunk - 1) / chunk;
  std::vector<std::vector<NodeIndex>> parts(chunks);
  parallel::RegionState state;
  with_deadline(state, m);
  parallel::run_region_items(m.ex->query_pool, chunks, [&](std::size_t c) {
    const std::span<const NodeIndex> piece = candidates.subspan(c * chunk, std::min(chunk, candidates.size() - c * chunk));
    return matcher_node_scan_parallel_chunk(m, test, state, piece, parts[c]);
  });
  if (state.stop.load()) return executor::fail(parallel::region_take_error(state));
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  out.reserve(total);
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace tessel::graph::languages::cypher::pattern
