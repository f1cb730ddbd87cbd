#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/disk/type_index_view.hpp"

// How big a graph is for its description: the size tier that picks the layout, the node count an agent sees
// and the "core" node types (neither a graph-carried recipe or skill record nor a supporting type folded
// under a parent). Reads the container only.
namespace tessel::graph::description {

inline constexpr std::string_view kRecipeType = "TesselRecipe";
inline constexpr std::string_view kSkillType = "TesselSkill";

// One entry of the type index as the filters take it.
using TypeEntry = std::pair<std::string_view, storage::disk::TypeIndexView>;
using TypeCount = std::pair<std::string, std::uint64_t>;

// 0 below 16 core types, 1 up to 200, 2 up to 5,000, 3 above.
std::uint8_t graph_size_tier(const dir_graph::DirGraph& graph);
// Live nodes less the recipe and skill records (0 when those outnumber them).
std::uint64_t visible_node_count(const dir_graph::DirGraph& graph);

bool is_core_type(const dir_graph::DirGraph& graph, std::string_view type);
std::optional<TypeCount> core_type_count(const dir_graph::DirGraph& graph, const TypeEntry& entry);
std::optional<TypeCount> core_type_count_excluding(const dir_graph::DirGraph& graph,
                                                   const hashing::FlatHashSet<std::string>& excluded,
                                                   const TypeEntry& entry);
// `needle` is matched against the name with its ASCII capitals folded; the caller folds the needle.
std::optional<TypeCount> core_type_count_matching(const dir_graph::DirGraph& graph, std::string_view needle,
                                                  const TypeEntry& entry);

// Nodes of the type as its type-index entry records them; 0 for a type without an entry.
std::uint64_t type_node_count(const dir_graph::DirGraph& graph, std::string_view type);

}  // namespace tessel::graph::description
