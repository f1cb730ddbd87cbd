#include "tools/row_measure_team.hpp"

#include <atomic>

namespace tessel::mcp::tools {

void RowMeasureTeam::run(std::size_t parts, const std::function<void(std::size_t)>& part) {
  std::unique_lock lock(busy_, std::try_to_lock);
  if (!lock.owns_lock() || parts < 2) return run_row_parts(nullptr, parts, part);
  // Helpers that cannot start are simply not there; the calling thread then takes more of the parts.
  team_.grow_to(kHelpers);
  // Every thread takes the next part not yet taken, so each part runs once whoever runs it.
  std::atomic<std::size_t> next{0};
  const std::function<void()> take = [&] {
    for (std::size_t at = next.fetch_add(1, std::memory_order_relaxed); at < parts;
         at = next.fetch_add(1, std::memory_order_relaxed)) {
      part(at);
    }
  };
  team_.run(take, take);
}

void run_row_parts(RowMeasureTeam* team, std::size_t parts, const std::function<void(std::size_t)>& part) {
  if (team != nullptr) return team->run(parts, part);
  for (std::size_t at = 0; at < parts; ++at) part(at);
}

}  // namespace tessel::mcp::tools
