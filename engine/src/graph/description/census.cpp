/*
 * Counts node types and nodes for a graph's description, mostly from the type index and without
 * visiting nodes. is_core_type decides which types count; the size tier and the three filters
 * build on it. Each filter takes one type-index entry and returns its name and count, or none when
 * the entry is to be left out, so a caller can run it over the index.
 */
#include "graph/description/census.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::description {
namespace {

using storage::disk::type_indices_view_len;

// Copies the name into a string of its own, so the result does not depend on the index entry the
// view came from.
std::optional<TypeCount> counted(const TypeEntry& entry) {
  return TypeCount{std::string(entry.first), type_indices_view_len(entry.second)};
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool folded_contains(std::string_view name, std::string_view needle) {
  if (needle.size() > name.size()) return false;
  // Only the name's characters are folded, so a capital in the needle never matches. For
  // "PaperTopic" and "topic" the scan succeeds at start 5, the last position where the needle
  // still fits.
  for (std::size_t start = 0; start + needle.size() <= name.size(); ++start) {
    std::size_t i = 0;
    while (i < needle.size() && ascii_lower(name[start + i]) == needle[i]) ++i;
    if (i == needle.size()) return true;
  }
  return false;
}

}  // namespace

// A type that is a key in the parent map is a supporting type, and so not core.
bool is_core_type(const dir_graph::DirGraph& graph, std::string_view type) {
  if (type == kRecipeType || type == kSkillType) return false;
  const auto& parents = *graph_parent_types(graph);
  return parents.find(type) == parents.end();
}

std::uint8_t graph_size_tier(const dir_graph::DirGraph& graph) {
  // Supporting, recipe and skill types are left out, so adding them never moves a graph to another
  // tier.
  std::uint64_t core = 0;
  for (const std::string_view name : storage::disk::type_indices_type_names(graph_type_indices(graph))) {
    if (is_core_type(graph, name)) ++core;
  }
  if (core < 16) return 0;
  if (core <= 200) return 1;
  if (core <= 5'000) return 2;
  return 3;
}

std::uint64_t type_node_count(const dir_graph::DirGraph& graph, std::string_view type) {
  auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  return view ? type_indices_view_len(*view) : 0;
}

std::uint64_t visible_node_count(const dir_graph::DirGraph& graph) {
  const std::uint64_t hidden = type_node_count(graph, kRecipeType) + type_node_count(graph, kSkillType);
  const std::uint64_t live = storage::storage_node_count(graph_backend(graph));
  // The two numbers come from different sources, the storage and the type index, and the
  // subtraction is unsigned: without the comparison a larger hidden count would wrap to a huge
  // value.
  return live > hidden ? live - hidden : 0;
}

std::optional<TypeCount> core_type_count(const dir_graph::DirGraph& graph, const TypeEntry& entry) {
  if (!is_core_type(graph, entry.first)) return std::nullopt;
  return counted(entry);
}

std::optional<TypeCount> core_type_count_excluding(const dir_graph::DirGraph& graph,
                                                   const hashing::FlatHashSet<std::string>& excluded,
                                                   const TypeEntry& entry) {
  if (!is_core_type(graph, entry.first) || excluded.contains(std::string(entry.first))) return std::nullopt;
  return counted(entry);
}

std::optional<TypeCount> core_type_count_matching(const dir_graph::DirGraph& graph, std::string_view needle,
                                                  const TypeEntry& entry) {
  if (!is_core_type(graph, entry.first)) return std::nullopt;
  // An empty needle lets every core type through.
  if (!needle.empty() && !folded_contains(entry.first, needle)) return std::nullopt;
  return counted(entry);
}

}  // namespace tessel::graph::description
