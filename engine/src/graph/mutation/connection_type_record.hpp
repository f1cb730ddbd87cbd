#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/node_batch_report.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::mutation {

// A property column of a connection batch: its name, its key, its position in the frame and whether its
// cells are stored in their write form (`normalise_write_value`).
struct EdgePropertyColumn {
  std::string name;
  storage::InternedKey key;
  std::size_t column = 0;
  bool write_form = false;
};

// The keys that received a non-Null value, each with the kind name of the first such value.
using WrittenKeyKinds = std::vector<std::pair<storage::InternedKey, std::string_view>>;

// Registers in the interner the names of the columns whose keys received a value.
void register_written_property_keys(dir_graph::DirGraph& graph, const std::vector<EdgePropertyColumn>& columns,
                                    const WrittenKeyKinds& written);

// Refuses a load between node types the graph does not know: "Source type '{}' does not exist in graph",
// then the same for "Target type". A type counts as known once the batch is to create nodes of it.
std::expected<void, std::string> check_connection_endpoint_types(const dir_graph::DirGraph& graph,
                                                                 std::string_view source_type,
                                                                 std::string_view target_type,
                                                                 const std::vector<std::string>& types_created);

// Records which node types the connection type links and the kinds of its written properties. Nothing is
// recorded when no edge was written.
void record_connection_type_metadata(dir_graph::DirGraph& graph, std::string_view connection_type,
                                     std::string_view source_type, std::string_view target_type,
                                     std::uint64_t edges_pushed, const WrittenKeyKinds& written);

// One diagnostic (group stubs) per node type with provisional nodes created, in list order: worded for a
// label with a valid-time declaration ("stubs_on_declared_label") or without one ("stubs_vivified").
std::vector<RecordedDiagnostic> connection_stub_diagnostics(
    const dir_graph::DirGraph& graph, std::string_view connection_type,
    const std::vector<std::pair<std::string, std::uint64_t>>& created_by_type);

}  // namespace tessel::graph::mutation
