#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The answer to a free-text question about where something lives in a code base: the entities whose names
// match, their neighbourhood and numbered source excerpts, as one Markdown report.
namespace tessel::graph::explore {

struct ExploreOptions {
  std::size_t max_entities = 10;
  // Levels of the neighbourhood walk; 0 disables it.
  std::size_t max_depth = 2;
  // Bytes of numbered source lines the report may hold.
  std::size_t source_budget = 32768;
  bool include_source = true;
};

// Source files are read only beneath the graph's recorded source root and then beneath each of
// `source_roots` (see `read_confined_source`); any other file is reported as unreadable. Fails only when what
// it read of the graph was not the graph (`dir_graph::check_graph_reads`), with that error's text.
std::expected<std::string, std::string> explore_report(const dir_graph::DirGraph& graph, std::string_view query, const ExploreOptions& options,
                           std::span<const std::filesystem::path> source_roots);

}  // namespace tessel::graph::explore
