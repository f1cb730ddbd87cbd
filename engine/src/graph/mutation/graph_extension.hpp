#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::mutation {

// What merging one graph into another did.
struct ExtendReport {
  std::vector<std::string> warnings;
  std::vector<std::string> diagnostic_messages;
  std::uint64_t nodes_created = 0;
  std::uint64_t nodes_updated = 0;
  std::uint64_t nodes_skipped = 0;
  std::uint64_t connections_created = 0;
  std::uint64_t connections_updated = 0;
  std::uint64_t connections_skipped = 0;
  std::uint64_t node_types = 0;
  std::uint64_t connection_types = 0;
  std::uint64_t labels_added = 0;
  double elapsed_ms = 0.0;
};

// Merges every node, secondary label, relationship, spatial configuration and valid-time declaration of
// `source` into `target`, through the node and connection batches under the conflict mode (absent:
// "update"). Both graphs must keep their storage in memory. Every batch is checked before the first write;
// a refusal there leaves the target as it was (but for the id indexes it loaded). A batch that fails while
// writing leaves the batches before it written.
std::expected<ExtendReport, std::string> extend(dir_graph::DirGraph& target, const dir_graph::DirGraph& source,
                                                std::optional<std::string_view> conflict_handling = std::nullopt);

// `extend` under the ontology write guard: with relationship rules declared, a failed merge or a refused
// one leaves the target exactly as it was, and warn-level findings are appended to the diagnostic messages.
std::expected<ExtendReport, std::string> extend_guarded(dir_graph::DirGraph& target, const dir_graph::DirGraph& source,
                                                        std::optional<std::string_view> conflict_handling = std::nullopt);

}  // namespace tessel::graph::mutation
