#pragma once

#include <optional>

#include "graph/parallel/thread_start.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// Frees the parse records of every list of `result`, in parallel, with the helpers the system grants. The
// records are a few million small allocations made on the parser threads; freed one after another on one
// thread they cost as much as a load stage.
void release_parse_records(ParseResult&& result);

// Frees the parse records of a finished load beside the caller, on one thread of its own, so that a caller that
// goes on to save the graph does not wait for the frees first. The records stay owned here until they are freed; `wait` and the
// destructor return only once every record handed over is freed, so nothing outlives the owner that gave
// them. When no thread can start, the frees run at the wait, on the waiting thread.
class RecordRelease {
 public:
  RecordRelease() = default;
  RecordRelease(const RecordRelease&) = delete;
  RecordRelease& operator=(const RecordRelease&) = delete;
  ~RecordRelease() { wait(); }

  // Takes the records of `result` and starts freeing them; records handed over before are freed first.
  void hand_over(ParseResult&& result);
  // Returns once every record handed over is freed.
  void wait() noexcept;

 private:
  ParseResult records_;
  std::optional<tessel::graph::parallel::SideTask> freeing_;
};

}  // namespace vantrel::ingest
