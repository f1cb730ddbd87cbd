#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/extension_preflight.hpp"
#include "graph/mutation/extension_sources.hpp"
#include "graph/mutation/graph_extension.hpp"

namespace tessel::graph::mutation {

// Writes the checked batches: node types in name order, then secondary labels, spatial configurations and
// connection batches in key order, summing the batch reports into `report`. The first failing batch stops
// the writes with its message.
std::expected<void, std::string> write_extension(dir_graph::DirGraph& target, const dir_graph::DirGraph& source,
                                                 ExtensionSources sources, const ExtensionPlan& plan,
                                                 std::optional<std::string_view> conflict_handling,
                                                 ExtendReport& report);

}  // namespace tessel::graph::mutation
