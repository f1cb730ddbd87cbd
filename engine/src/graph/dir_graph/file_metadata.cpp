/*
 * Gathers what a saved graph's metadata record needs and decides whether its column stores can be
 * written as they stand. The record is filled by copying declarations and cached counts, with the
 * version helpers choosing the oldest writer and the storage kind giving the mode. The column
 * check is separate and does walk the live nodes, comparing each with its stored row. Both take
 * the graph as const.
 */
#include "graph/dir_graph/file_metadata.hpp"

#include <algorithm>
#include <charconv>

#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_row_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/dir_graph/node_walk.hpp"

namespace tessel::graph::dir_graph {
namespace {

// The defaulted comparison goes through the fields in declaration order, so 1.10.0 ranks above
// 1.9.9; reordering the fields would change which version counts as older.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  friend auto operator<=>(const SemVer&, const SemVer&) = default;
};

std::optional<SemVer> parse_semver(std::string_view text) {
  text = text.substr(0, text.find_first_of("-+"));
  std::uint64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, parts[i]);
    if (error != std::errc() || next == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    if (i < 2) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  return SemVer{parts[0], parts[1], parts[2]};
}

std::optional<std::string> storage_mode(const storage::GraphBackend& backend) {
  // The kind is that of the storage under any recording wrappers.
  switch (backend.kind()) {
    case storage::BackendKind::Mapped: return "mapped";
    case storage::BackendKind::Disk: return "disk";
    default: return std::nullopt;
  }
}

bool connectivity_less(const ConnectivityTriple& a, const ConnectivityTriple& b) {
  return std::tie(a.src, a.conn, a.tgt) < std::tie(b.src, b.conn, b.tgt);
}

}  // namespace

// Equal, newer and unreadable versions all fall through to this library's own. The dereference
// relies on kLibraryVersion itself parsing as three numbers.
std::string oldest_writer_version(std::string_view version) {
  auto parsed = parse_semver(version);
  if (parsed && *parsed < *parse_semver(kLibraryVersion)) return std::string(version);
  return kLibraryVersion;
}

FileMetadata build_file_metadata(const DirGraph& graph, std::uint32_t core_data_version) {
  FileMetadata m;
  m.core_data_version = core_data_version;
  m.library_version = kLibraryVersion;
  // The field stays absent when the oldest writer is this very version, so a present value means
  // an older one.
  if (std::string oldest = oldest_writer_version(graph.writer_versions.library_version); oldest != kLibraryVersion) {
    m.oldest_writer = std::move(oldest);
  }
  m.property_index_keys = graph.property_index_keys;
  m.composite_index_keys = graph.composite_index_keys;
  m.range_index_keys = graph.range_index_keys;
  m.unique_constraint_keys = graph.unique_constraint_keys;
  m.ddl_not_null_constraints = graph.ddl_not_null_constraints;
  m.rel_ddl_not_null_constraints = graph.rel_ddl_not_null_constraints;
  m.node_type_metadata = *graph.node_type_metadata;
  m.id_field_aliases = *graph.id_field_aliases;
  m.title_field_aliases = *graph.title_field_aliases;
  m.auto_vacuum_threshold = graph.auto_vacuum_threshold;
  m.storage_mode = storage_mode(graph.backend);
  m.parent_types = *graph.parent_types;
  // Going from a hash map into an ordered one puts the entries in key order, independent of
  // hashing.
  m.graph_instructions.insert(graph.graph_instructions.begin(), graph.graph_instructions.end());
  if (graph.valid_time_default.kind != ValidTimeDefault::Kind::Today) {
    m.valid_time_default = valid_time_default_text(graph.valid_time_default);
  }
  m.source_root = graph.source_root;
  m.source_fingerprint = graph.source_fingerprint;
  m.source_dialect = graph.source_dialect;
  m.source_build_version = graph.source_build_version;
  m.source_options = graph.source_options;
  m.user_schema_version = graph.user_schema_version;
  m.checkpoint_lsn = graph.checkpoint_lsn;
  // Without a live change-capture log (not part of this engine yet) the hand-off read at load is kept.
  m.cdc_handoff = graph.cdc_handoff;
  m.spatial_configs.insert(graph.spatial_configs.begin(), graph.spatial_configs.end());
  m.timeseries_data_version = 2;
  if (graph.has_edge_type_counts()) m.edge_type_counts = *graph.edge_type_counts();
  if (auto triples = graph.type_connectivity()) {
    std::stable_sort(triples->begin(), triples->end(), connectivity_less);
    m.type_connectivity = std::move(*triples);
  }
  return m;
}

// Walks the live nodes with one row counter per type: for nodes of types A, B, A the rows must be
// 0, 0, 1. A missing row, a missing store or a differing title settles the answer as true.
bool needs_columnarize(const DirGraph& graph) {
  const storage::ColumnStoreMap& stores = storage::storage_column_stores(graph.backend);
  if (stores.empty()) return true;
  absl::flat_hash_map<InternedKey, std::uint32_t> rows_seen;
  bool needed = false;
  for_each_live_node(graph.backend, [&](NodeIndex, const storage::NodeProperties& view) {
    // Besides saving work, this keeps a found mismatch: the assignment at the end of the callback
    // would otherwise let a later matching node set the flag back to false.
    if (needed) return;
    const storage::ColumnRow* row = view.record->column_row();
    std::uint32_t& expected = rows_seen[view.record->node_type];
    if (row == nullptr || row->row != expected || view.store == nullptr) {
      needed = true;
      return;
    }
    ++expected;
    const datatypes::Value& title = view.record->title;
    // A null title is accepted without looking at the stored one, but its row has already been
    // counted.
    if (title.is_null()) return;
    auto stored = storage::column_row_title(*view.store, row->row);
    needed = !stored || !stored->eq(title);
  });
  if (needed) return true;
  // The walk shows that each live node has its row, not that the stores hold nothing else. With 3
  // live nodes and 4 stored rows the totals differ, and the result is true.
  std::uint64_t rows = 0;
  for (const auto& [type, store] : stores) rows += store->total_rows();
  return rows != storage::storage_node_count(graph.backend);
}

}  // namespace tessel::graph::dir_graph
