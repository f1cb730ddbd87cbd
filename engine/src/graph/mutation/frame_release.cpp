#include "graph/mutation/frame_release.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "graph/parallel/parallel_for.hpp"
#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::mutation {
namespace {

// Cells one thread frees at a time.
constexpr std::size_t kCellsPerRange = 16384;

}  // namespace

void release_frame(datatypes::DataFrame frame, unsigned threads) {
  const std::size_t ranges = (frame.row_count() + kCellsPerRange - 1) / kCellsPerRange;
  std::vector<datatypes::DataFrameColumn> columns = std::move(frame).take_columns();
  // One team for every column, with no more helpers than the longest column has ranges beside the first.
  parallel::WorkerTeam team(static_cast<unsigned>(std::min<std::size_t>(threads > 0 ? threads - 1 : 0,
                                                                         ranges > 0 ? ranges - 1 : 0)));
  for (datatypes::DataFrameColumn& column : columns) {
    std::visit(
        [&](auto& cells) {
          using Cell = typename std::decay_t<decltype(cells)>::value_type;
          if constexpr (!std::is_trivially_destructible_v<Cell>) {
            parallel::for_each_range_parallel(team, cells.size(), kCellsPerRange, [&](std::size_t begin, std::size_t end) {
              for (std::size_t i = begin; i < end; ++i) Cell spent = std::move(cells[i]);
            });
          }
        },
        column.cells);
  }
}

}  // namespace tessel::graph::mutation
