#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "graph/description/carried_records.hpp"
#include "graph/description/hint_syntax.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// The one entry that turns a graph into the document an agent reads first: the overview chosen by the size
// tier, the detail of named node types, the listing of every relationship type, and the sections asked for
// by name. Reads the graph only; the type-connectivity and edge-count caches may be filled on the way.
namespace tessel::graph::description {

// A section that is not written, written in full, or written for the named entries only.
struct SectionOff {};
struct SectionAll {};
struct SectionNames {
  std::vector<std::string> names;
};
using SectionSelection = std::variant<SectionOff, SectionAll, SectionNames>;

struct DescribeOptions {
  std::optional<std::vector<std::string>> types;
  SectionSelection connections = SectionOff{};
  SectionSelection cypher = SectionOff{};
  SectionSelection fluent = SectionOff{};
  std::optional<std::string> type_search;
  std::optional<std::uint64_t> max_pairs;
  // Sample value texts longer than this are cut; none cuts nothing.
  std::optional<std::uint64_t> max_value_length;
  HintSyntax hint_syntax = HintSyntax::Python;
  // The skills and recipe queries the graph carries, read by the caller; the overview lists them.
  CarriedRecords carried;
  // The overview of a graph of fewer than 16 types in the compact layout of the next size tier, every type
  // named and its properties left to the drill-down: for a caller whose answer has no room for the full one.
  bool compact_overview = false;
};

std::expected<std::string, std::string> describe(const dir_graph::DirGraph& graph, const DescribeOptions& options);

}  // namespace tessel::graph::description
