#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value.hpp"
#include "graph/dir_graph/connection_batch.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/id_indices.hpp"
#include "graph/mutation/known_endpoints.hpp"
#include "graph/mutation/node_batch_report.hpp"

namespace tessel::graph::mutation {

// The names a connection batch is called with.
struct ConnectionNames {
  std::string_view connection_type;
  std::string_view source_type;
  std::string_view source_id_field;
  std::string_view target_type;
  std::string_view target_id_field;
  std::optional<std::string_view> source_title_field;
  std::optional<std::string_view> target_title_field;
};

// An endpoint as a batch plans with it before anything is written: the index of a node the graph holds,
// or `kPendingEndpoint` plus the position of a provisional node that the batch will create.
using EndpointHandle = std::uint64_t;
inline constexpr EndpointHandle kPendingEndpoint = std::uint64_t{1} << 32;

// A node a connection batch creates because a row names an id its type does not hold.
struct PendingEndpoint {
  std::string node_type;
  datatypes::Value id;
};

// A title that a row gives to one of its endpoint nodes; a later row naming the same node replaces it.
struct TitleAssignment {
  EndpointHandle node = 0;
  std::string node_type;
  datatypes::Value title;
};

struct EndpointResolution {
  std::vector<dir_graph::ResolvedRow> resolved_rows;  // both endpoints exist, in row order
  // At least one endpoint is missing, in row order, with the handles of both endpoints.
  std::vector<dir_graph::UnresolvedRow> deferred_rows;
  std::vector<std::pair<EndpointHandle, EndpointHandle>> deferred_handles;
  // Distinct per side, in order of first appearance.
  std::vector<datatypes::Value> missing_source_ids;
  std::vector<datatypes::Value> missing_target_ids;
  // The provisional nodes to create, one per (type, id) whatever side names it; handle = kPendingEndpoint + i.
  std::vector<PendingEndpoint> pending;
  std::uint64_t source_nulls = 0;
  std::uint64_t target_nulls = 0;
  std::vector<TitleAssignment> titles;
};

// Turns every row's two ids into endpoint handles, counts rows with a null id, lists the missing ids, and
// admits and checks the titles of the title columns. A row whose two endpoints `known` holds is resolved to
// them without reading its ids (a table with title columns reads every row). Writes nothing but the types' id
// indexes and, on a refused title, the graph's last violation.
std::expected<EndpointResolution, std::string> resolve_connection_endpoints(dir_graph::DirGraph& graph,
                                                                            const datatypes::DataFrame& frame,
                                                                            const ConnectionNames& names,
                                                                            const KnownEndpoints& known,
                                                                            dir_graph::DuplicateIdCollector* duplicate_ids);

// The frame of provisional nodes of one type: columns `id` and `_provisional` (true), one row per node.
datatypes::DataFrame provisional_frame(const std::vector<PendingEndpoint>& pending, std::string_view node_type);

// Node types of the pending endpoints, each once, in order of first appearance.
std::vector<std::string> pending_node_types(const std::vector<PendingEndpoint>& pending);

// Checks, without writing, the node batches that `create_provisional_endpoints` will run.
std::expected<void, std::string> check_provisional_endpoints(dir_graph::DirGraph& graph,
                                                             const std::vector<PendingEndpoint>& pending,
                                                             dir_graph::DuplicateIdCollector* duplicate_ids);

// The provisional nodes created, per node type, and the node index of each pending endpoint (none when its
// batch did not create or find it).
struct ProvisionalNodes {
  std::vector<std::pair<std::string, std::uint64_t>> created_by_type;
  std::vector<std::optional<dir_graph::NodeIndex>> nodes;
  std::uint64_t total() const noexcept;
};

// Loads the pending endpoints as node batches in mode "preserve", one per type.
std::expected<ProvisionalNodes, std::string> create_provisional_endpoints(dir_graph::DirGraph& graph,
                                                                          const std::vector<PendingEndpoint>& pending,
                                                                          dir_graph::DuplicateIdCollector* duplicate_ids);

// Sets each admitted title on its node (a pending one through `provisional`) and keeps the type's indexes
// current; answers whether any title was set.
bool apply_endpoint_titles(dir_graph::DirGraph& graph, const std::vector<TitleAssignment>& titles,
                           const ProvisionalNodes& provisional);

}  // namespace tessel::graph::mutation
