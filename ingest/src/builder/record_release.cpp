#include "builder/record_release.hpp"

#include <utility>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"

namespace vantrel::ingest {

namespace {

constexpr std::size_t kReleaseGrain = 512;

template <typename Record>
void release_in_parallel(tessel::graph::parallel::WorkerTeam& team, std::vector<Record>& records) {
  tessel::graph::parallel::for_each_range_parallel(team, records.size(), kReleaseGrain,
                                                   [&](std::size_t begin, std::size_t end) {
                                                     for (std::size_t i = begin; i != end; ++i) Record spent = std::move(records[i]);
                                                   });
}

}  // namespace

void release_parse_records(ParseResult&& result) {
  ParseResult spent = std::move(result);
  // One team for all six lists, with the helpers the system grants.
  tessel::graph::parallel::WorkerTeam team(tessel::graph::parallel::available_parallelism() - 1);
  release_in_parallel(team, spent.files);
  release_in_parallel(team, spent.functions);
  release_in_parallel(team, spent.classes);
  release_in_parallel(team, spent.type_relations);
  release_in_parallel(team, spent.fields);
  release_in_parallel(team, spent.constants);
}

void RecordRelease::hand_over(ParseResult&& result) {
  wait();
  records_ = std::move(result);
  // The task reads only `records_`, which nothing else touches until `wait` has joined it. A fault of the
  // parallel release (a team that could not take its work) leaves it through the frame that owns the moved
  // records, which frees them as it unwinds: the records are freed either way, so the fault ends here.
  freeing_.emplace([this] {
    try {
      release_parse_records(std::move(records_));
    } catch (...) {
    }
  });
}

void RecordRelease::wait() noexcept {
  if (!freeing_) return;
  // The body raises nothing, so neither does the join.
  freeing_->join();
  freeing_.reset();
}

}  // namespace vantrel::ingest
