#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The code entities an exploration lists: those whose names match the question, and their neighbours along
// the code graph's structural edges.
namespace tessel::graph::explore {

struct ExploreEntity {
  std::optional<std::int64_t> line_number;
  std::optional<std::int64_t> end_line;
  std::string id;
  std::string title;
  // The entity label it was found under (entry points) or its node type's name (related entities).
  std::string label;
  std::optional<std::string> file_path;
  // Entry points only.
  std::optional<std::string> signature;
  std::uint32_t score = 0;
  std::uint32_t node = 0;
};

// The entities matching `match_text` (already lower-cased), best first, at most `max_entities`.
std::vector<ExploreEntity> entry_points(const dir_graph::DirGraph& graph, std::string_view match_text,
                                        std::size_t max_entities);

// The entities within `max_depth` structural hops of the entry points, entry points excluded, by id.
std::vector<ExploreEntity> related_entities(const dir_graph::DirGraph& graph, const std::vector<ExploreEntity>& entries,
                                            std::size_t max_depth);

}  // namespace tessel::graph::explore
