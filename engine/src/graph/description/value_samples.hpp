#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// The short texts in which the description shows values, and the distinct values one property takes over one
// node type, gathered once per description run.
namespace tessel::graph::description {

// Readable in one attribute: numbers and strings bare, dates as 2024-03-01, a node reference as node#42, Null as
// nothing. With `truncate` and `max_chars` above 3, a string of more than `max_chars` characters keeps its first
// `max_chars` - 3 characters followed by "...".
std::string compact_value_text(const datatypes::Value& value, bool truncate, std::uint64_t max_chars);

// (node type, property) -> the property's distinct texts on that type, or none when it has no usable value.
using DistinctValueCache =
    std::map<std::pair<std::string, std::string>, std::optional<hashing::FlatHashSet<std::string>>, std::less<>>;

inline constexpr std::size_t kDistinctTextCeiling = 100;

// Fills the entry for (type, property) unless it is there already, reading nodes in type-index order until it
// holds 100 texts.
void distinct_property_values(DistinctValueCache& cache, const dir_graph::DirGraph& graph, std::string_view type,
                              std::string_view property);

}  // namespace tessel::graph::description
