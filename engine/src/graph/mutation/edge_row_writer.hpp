#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/mutation/connection_batch_report.hpp"
#include "graph/mutation/connection_type_record.hpp"
#include "graph/mutation/duplicate_rows.hpp"
#include "graph/mutation/edge_versions.hpp"
#include "graph/mutation/endpoint_resolution.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::mutation {

// Turns the rows of one connection batch into edges of one connection type in two phases. `push` plans a
// row: it finds the edge the row merges into (an existing edge of the type from the same source to the
// same target, or one planned by an earlier row) and computes the values that edge will hold under the
// conflict mode; it reads the graph but never writes it, so a row the mode cannot apply (an Int64 "sum"
// that leaves the range) fails the batch before any edge exists. `finish` writes the plan and cannot fail.
//
// With one edge per row, every row is a new edge and nothing is looked up. On a connection type with a
// validity interval the conflict mode is not consulted: a row is a new edge (a version) unless an edge of the
// same endpoints and validity start holds exactly its properties, in which case it writes nothing.
class EdgeRowWriter {
 public:
  // `columns` name the properties in refusals; they outlive the writer.
  EdgeRowWriter(const dir_graph::DirGraph& graph, std::string_view connection_type, std::uint64_t rows,
                const std::vector<EdgePropertyColumn>& columns);

  void configure(ConflictHandling mode, bool one_edge_per_row, std::optional<ValidTimeKeys> valid_time_keys);

  // Plans row `load_row` of the load; a refusal names it.
  std::expected<void, std::string> push(const dir_graph::DirGraph& graph, std::uint64_t load_row,
                                        EndpointHandle source, EndpointHandle target, EdgeProperties values);

  // Writes the plan. A pending endpoint is looked up in `pending_nodes`; rows on one that was not created
  // are left out and counted in `rows_unplaced`.
  EdgeWriteSummary finish(dir_graph::DirGraph& graph, std::span<const std::optional<dir_graph::NodeIndex>> pending_nodes);

  // The keys that received a non-Null value, with the kind name of the first, in the order first seen.
  const WrittenKeyKinds& written_keys() const noexcept { return written_; }
  std::uint64_t edges_pushed() const noexcept { return pushed_; }
  std::uint64_t rows_unplaced() const noexcept { return unplaced_; }

 private:
  struct PlannedEdge {
    EndpointHandle source = 0;
    EndpointHandle target = 0;
    EdgeProperties properties;  // every property the edge holds after the batch
    std::optional<storage::EdgeIndex> existing;
    bool replace = false;  // the existing edge goes, a new one takes its place
    std::uint32_t rows = 1;
  };
  struct PairHash {
    std::size_t operator()(const std::pair<EndpointHandle, EndpointHandle>& p) const noexcept;
  };

  void note_keys(const EdgeProperties& values);
  void plan_new_edge(EndpointHandle source, EndpointHandle target, EdgeProperties values);
  std::string_view property_name(const dir_graph::DirGraph& graph, storage::InternedKey key) const;

  storage::InternedKey connection_type_;
  const std::vector<EdgePropertyColumn>& columns_;
  std::optional<EdgeVersions> versions_;
  ConflictHandling mode_ = ConflictHandling::Update;
  bool one_edge_per_row_ = false;
  EdgeProperties stamps_;
  std::vector<PlannedEdge> planned_;
  hashing::FlatHashMap<std::pair<EndpointHandle, EndpointHandle>, std::size_t, PairHash> by_endpoints_;
  WrittenKeyKinds written_;
  std::uint64_t pushed_ = 0;
  std::uint64_t updated_ = 0;
  std::uint64_t unplaced_ = 0;
};

}  // namespace tessel::graph::mutation
