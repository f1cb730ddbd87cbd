#pragma once

#include <atomic>
#include <cstdint>

#include "graph/storage/record_read_guard.hpp"

namespace tessel::graph::languages::cypher::executor {

// The release points of one read statement over a disk graph with a record budget. The statement is a
// reader of the graph's records from its start (its guard), so the records its reads drop beyond the budget
// could only be freed at its end; a long scan would then hold every record it read. An operator that reaches
// a point where nothing it holds, and nothing any caller above it holds, refers into a record read before
// (its pending matches and rows hold node and edge numbers and owned values only), and where no other thread
// reads for the statement, calls `at_release_point`: the statement registers anew, and what was dropped
// before is freed once no other reader holds it.
//
// An expression that runs a pattern (a pattern predicate, a COUNT subquery, a pattern comprehension) may be
// evaluated while its caller holds a record's reference, so while it runs (`Hold`) no release point frees
// anything. Owned by the statement driver for the statement's length; the executor and its copies borrow it.
class RecordRelease {
 public:
  explicit RecordRelease(storage::disk::RecordReadGuard& statement_reads) : statement_reads_(&statement_reads) {}
  RecordRelease(const RecordRelease&) = delete;
  RecordRelease& operator=(const RecordRelease&) = delete;

  void at_release_point() const {
    if (holds_.load(std::memory_order_acquire) == 0) statement_reads_->refresh();
  }

  // Keeps every release point of the statement from freeing anything for the holder's life.
  class Hold {
   public:
    explicit Hold(const RecordRelease* release) : release_(release) {
      if (release_ != nullptr) release_->holds_.fetch_add(1, std::memory_order_acq_rel);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      if (release_ != nullptr) release_->holds_.fetch_sub(1, std::memory_order_acq_rel);
    }

   private:
    const RecordRelease* release_;
  };

 private:
  storage::disk::RecordReadGuard* statement_reads_;
  mutable std::atomic<std::uint32_t> holds_{0};
};

}  // namespace tessel::graph::languages::cypher::executor
