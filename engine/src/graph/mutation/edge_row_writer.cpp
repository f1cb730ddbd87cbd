/*
 * Plans the edges of one connection batch in memory, then writes them in a single pass. push sends
 * each row down one of three paths: version comparison, one edge per row, or merging by endpoints,
 * where a map from endpoint pair to plan position lets later rows find earlier ones. Merged values
 * are computed while planning, so finish only resolves pending endpoints and applies the result.
 * Call configure before the first push, and finish once, since it moves the planned properties
 * out.
 */
#include "graph/mutation/edge_row_writer.hpp"

#include <absl/hash/hash.h>

#include <algorithm>
#include <chrono>

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/dir_graph/audit_stamps.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/ontology_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using Values = std::vector<std::optional<Value>>;

// The properties an edge holds after a row is applied to it under the mode: keys it holds keep their
// place, keys new to it are appended; the values come from the shared row merge.
std::expected<EdgeProperties, dir_graph::SumOverflow> merge_into(ConflictHandling mode, const EdgeProperties& current,
                                                      EdgeProperties row) {
  // Lines both sides up by key position before merging. With current {a:1, b:2} and row {b:5,
  // c:7}, keys become a, b, c, now is [1, 2] and incoming is [nothing, 5, 7].
  std::vector<storage::InternedKey> keys;
  keys.reserve(current.size() + row.size());
  Values now;
  for (const auto& [key, value] : current) {
    keys.push_back(key);
    now.emplace_back(value);
  }
  Values incoming(keys.size());
  for (auto& [key, value] : row) {
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) {
      keys.push_back(key);
      incoming.emplace_back(std::move(value));
    } else {
      // If the row names a key twice, the later value overwrites the earlier one.
      incoming[static_cast<std::size_t>(at - keys.begin())] = std::move(value);
    }
  }
  auto merged = dir_graph::merge_row_values(mode, std::move(incoming), now, true);
  if (!merged) return std::unexpected(merged.error());
  EdgeProperties out;
  out.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Empty and Null results are dropped, so a merge can remove a property but never stores a
    // Null.
    if ((*merged)[i] && !(*merged)[i]->is_null()) out.emplace_back(keys[i], std::move(*(*merged)[i]));
  }
  return out;
}

}  // namespace

std::size_t EdgeRowWriter::PairHash::operator()(const std::pair<EndpointHandle, EndpointHandle>& p) const noexcept {
  return absl::HashOf(p.first, p.second);
}

EdgeRowWriter::EdgeRowWriter(const DirGraph& graph, std::string_view connection_type, std::uint64_t rows,
                             const std::vector<EdgePropertyColumn>& columns)
    : connection_type_(storage::InternedKey::from_name(connection_type)), columns_(columns) {
  planned_.reserve(rows);
  if (schema_auto_timestamp(graph, connection_type)) {
    // One stamp for the whole batch: every edge carries the same updated_at.
    for (auto& [name, value] : dir_graph::graph_audit_stamp_properties(graph)) {
      stamps_.emplace_back(storage::InternedKey::from_name(name), std::move(value));
    }
  }
}

void EdgeRowWriter::configure(ConflictHandling mode, bool one_edge_per_row,
                              std::optional<ValidTimeKeys> valid_time_keys) {
  mode_ = mode;
  one_edge_per_row_ = one_edge_per_row;
  versions_.reset();
  // The version check is told whether this batch stamps its edges, which is known because the
  // constructor has already filled the stamps.
  if (valid_time_keys) versions_.emplace(std::move(*valid_time_keys), !stamps_.empty());
  // Rows that merge by endpoints are found again through this map; sized once for the whole batch.
  if (!one_edge_per_row) by_endpoints_.reserve(planned_.capacity());
}

// Runs while planning, so the keys of a row that finish later leaves out still count as written. A
// key seen again keeps its first kind, even when the later value has another.
void EdgeRowWriter::note_keys(const EdgeProperties& values) {
  for (const auto& [key, value] : values) {
    if (value.is_null()) continue;
    if (std::any_of(written_.begin(), written_.end(), [&](const auto& entry) { return entry.first == key; })) continue;
    written_.emplace_back(key, datatypes::value_kind_name(value.kind()));
  }
}

// Batch columns are searched first because their names may not be in the interner yet; a key found
// in neither place is shown as "?".
std::string_view EdgeRowWriter::property_name(const DirGraph& graph, storage::InternedKey key) const {
  for (const EdgePropertyColumn& column : columns_) {
    if (column.key == key) return column.name;
  }
  return graph_interner(graph).try_resolve(key).value_or("?");
}

void EdgeRowWriter::plan_new_edge(EndpointHandle source, EndpointHandle target, EdgeProperties values) {
  note_keys(values);
  ++pushed_;
  planned_.push_back({source, target, std::move(values), std::nullopt, false, 1});
}

std::expected<void, std::string> EdgeRowWriter::push(const DirGraph& graph, std::uint64_t load_row,
                                                     EndpointHandle source, EndpointHandle target,
                                                     EdgeProperties values) {
  // A stamp replaces a value the row supplies under the same key, and is added before any merge or
  // version comparison sees the values.
  for (const auto& [key, value] : stamps_) {
    std::erase_if(values, [&](const auto& pair) { return pair.first == key; });
    values.emplace_back(key, value);
  }
  // Takes precedence over one edge per row. A row that is not admitted changes no counter and
  // notes no keys.
  if (versions_) {
    if (versions_->admit(graph, connection_type_, source, target, values)) {
      plan_new_edge(source, target, std::move(values));
    }
    return {};
  }
  if (one_edge_per_row_) {
    plan_new_edge(source, target, std::move(values));
    return {};
  }

  const std::pair endpoints{source, target};
  std::size_t* slot = nullptr;
  if (const auto it = by_endpoints_.find(endpoints); it != by_endpoints_.end()) slot = &it->second;
  std::optional<storage::EdgeIndex> existing;
  // Storage is consulted only when no earlier row planned this pair, because the planned
  // properties are newer than the stored ones. A pending endpoint has no node yet, so it can have
  // no stored edge.
  if (!slot && source < kPendingEndpoint && target < kPendingEndpoint) {
    existing = storage::storage_last_edge_connecting(graph_backend(graph), static_cast<storage::NodeIndex>(source),
                                                     static_cast<storage::NodeIndex>(target), connection_type_);
  }
  const bool merges = slot != nullptr || existing.has_value();
  // This also drops a row that repeats an edge planned earlier in the same batch, and it returns
  // before the row's keys are noted.
  if (merges && mode_ == ConflictHandling::Skip) return {};

  if (!merges) {
    // The map keeps the position the next planned edge will take. A position stays valid when the
    // vector grows, where a pointer would not.
    by_endpoints_.emplace(endpoints, planned_.size());
    plan_new_edge(source, target, std::move(values));
    return {};
  }

  PlannedEdge* into = slot ? &planned_[*slot] : nullptr;
  EdgeProperties current;
  if (!into) {
    const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), *existing);
    if (record) current = stored_edge_properties(*record);
  }
  // Merging starts from the planned properties when there are some, so several rows on one pair
  // build on each other in load order.
  const EdgeProperties& base = into ? into->properties : current;
  note_keys(values);
  auto merged = merge_into(mode_, base, std::move(values));
  if (!merged) {
    // The overflow position counts along the base keys, which merge_into puts first. A position
    // past them gives a default key.
    const storage::InternedKey key = merged.error().position < base.size() ? base[merged.error().position].first
                                                                             : storage::InternedKey{};
    return std::unexpected(dir_graph::sum_overflow_message(load_row, property_name(graph, key), merged.error()));
  }
  // Both counters count rows, not edges: three rows merging on one new pair give 3 pushed, 2
  // updated and, after finish, 1 created.
  ++pushed_;
  ++updated_;
  if (into) {
    into->properties = std::move(*merged);
    ++into->rows;
  } else {
    // A stored edge enters the plan with its first merging row; later rows find it through the
    // map, so it is planned once.
    by_endpoints_.emplace(endpoints, planned_.size());
    planned_.push_back({source, target, std::move(*merged), existing, mode_ == ConflictHandling::Replace, 1});
  }
  return {};
}

EdgeWriteSummary EdgeRowWriter::finish(DirGraph& graph,
                                       std::span<const std::optional<dir_graph::NodeIndex>> pending_nodes) {
  const auto start = std::chrono::steady_clock::now();
  EdgeWriteSummary summary;
  summary.updated = updated_;
  // Handles below kPendingEndpoint are node indices already. Above it the offset selects an entry,
  // so kPendingEndpoint + 2 reads pending_nodes[2], and an offset past the end counts as not
  // created.
  const auto place = [&](EndpointHandle handle) -> std::optional<storage::NodeIndex> {
    if (handle < kPendingEndpoint) return static_cast<storage::NodeIndex>(handle);
    const std::size_t at = handle - kPendingEndpoint;
    return at < pending_nodes.size() ? pending_nodes[at] : std::nullopt;
  };
  for (PlannedEdge& edge : planned_) {
    const auto source = place(edge.source);
    const auto target = place(edge.target);
    if (!source || !target) {
      // Only rows of the load name a pending node, so the edge was planned as new: its other rows merged.
      unplaced_ += edge.rows;
      // The first row of such an edge was never counted as updated, so with three merged rows
      // unplaced_ grows by 3 and updated falls by 2.
      summary.updated -= edge.rows - 1;
      continue;
    }
    if (edge.existing && !edge.replace) {
      if (storage::EdgeRecord* record = storage::storage_edge_weight_mut(graph_backend_for_write(graph), *edge.existing)) {
        // The planned list is the complete merged result, so it overwrites the stored properties
        // instead of being merged a second time.
        record->properties = std::move(edge.properties);
        algorithms::text_index::note_relationship_changed(graph_text_indexes(graph),
                                                          graph_interner(graph).resolve(record->connection_type));
      }
      continue;
    }
    // A replaced edge is removed and added afresh below, but it does not count as created because
    // its rows were already counted as updated.
    if (edge.existing) {
      graph_remove_edge(graph, *edge.existing);
    } else {
      ++summary.created;
    }
    const storage::EdgeIndex added = storage::storage_add_edge(
        graph_backend_for_write(graph), *source, *target, storage::EdgeRecord{std::move(edge.properties), connection_type_});
    // Reached by new and replacing edges; an edge updated in place has left the loop step above.
    dir_graph::note_ontology_added_relationship(graph, added);
  }
  summary.property_keys = written_.size();
  summary.flush_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace tessel::graph::mutation
