#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

#include "graph/engine/parallelism.hpp"

namespace tessel::mcp::tools {

// The helper threads that measure the rows of a large answer in parts, kept by the served state from the first
// large answer on: starting and joining threads for every answer cost about as much as measuring 30,000 rows,
// while waking threads that wait costs a few microseconds. One answer uses them at a time; an answer that finds
// them busy measures its parts on its own thread, so no call ever waits for another's rows.
class RowMeasureTeam {
 public:
  static constexpr unsigned kHelpers = 3;

  RowMeasureTeam() = default;
  RowMeasureTeam(const RowMeasureTeam&) = delete;
  RowMeasureTeam& operator=(const RowMeasureTeam&) = delete;

  // Calls `part(i)` once for every i below `parts` and returns when all have returned: on the helpers and the
  // calling thread together when the team is free, else on the calling thread alone. A part's fault is raised
  // here once every part has ended. Each part must write only what is its own.
  void run(std::size_t parts, const std::function<void(std::size_t)>& part);

 private:
  std::mutex busy_;
  graph::engine::WorkerTeam team_;  // grown to kHelpers under busy_, by the first answer that needs it
};

// The same on the calling thread alone when there is no team.
void run_row_parts(RowMeasureTeam* team, std::size_t parts, const std::function<void(std::size_t)>& part);

}  // namespace tessel::mcp::tools
