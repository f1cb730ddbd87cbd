#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/description/connections.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// The overview's pointers at structure the schema lists do not show: node types no relationship touches, and
// pairs of unlinked types whose same-named properties share values, where a query could join them by value.
namespace tessel::graph::description {

struct JoinCandidate {
  std::string left_type;
  std::string left_property;
  std::string right_type;
  std::string right_property;
  std::uint64_t left_unique = 0;
  std::uint64_t right_unique = 0;
  std::uint64_t overlap = 0;
};

inline constexpr std::size_t kDisconnectedListed = 10;
inline constexpr std::size_t kJoinSearchStopsAt = 15;
inline constexpr std::size_t kJoinCandidatesListed = 5;
inline constexpr std::size_t kJoinSearchMaxTypes = 200;

bool is_string_dtype(std::string_view dtype);
bool is_numeric_dtype(std::string_view dtype);

// Appends nothing on a graph of fewer than two types, without relationships or with more than 200 core types,
// and nothing when there is neither a disconnected type nor a candidate. Reads the graph only.
void write_exploration_hints(std::string& out, const dir_graph::DirGraph& graph,
                             const std::vector<ConnectionTypeSummary>& summaries);

}  // namespace tessel::graph::description
