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
  // The task reads only `records_`, which nothing else touches until `wait` has joined it. The frees run on
  // that one thread: beside a save, a team of helpers would take the processors the save's own threads need,
  // and one thread is done with the records of a large tree before the save is.
  freeing_.emplace([this] { ParseResult spent = std::move(records_); });
}

void RecordRelease::wait() noexcept {
  if (!freeing_) return;
  // The body raises nothing, so neither does the join.
  freeing_->join();
  freeing_.reset();
}

}  // namespace vantrel::ingest
