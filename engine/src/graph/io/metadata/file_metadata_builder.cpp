/*
 * Builds the metadata record of a save from the live graph. The builder goes through the graph's
 * catalogue, provenance, field tables, ontology, storage backend and change-capture state and
 * copies their values into a fresh record, which it returns to the caller. Small helpers settle
 * the values that are not plain copies: which version counts as the oldest writer, whether a
 * storage mode is named, and the order of entries. Optional members are left absent where the
 * graph has nothing to record, and maps and connectivity triples are put in order so that the
 * written text does not depend on hash order.
 */
#include <algorithm>
#include <charconv>
#include <tuple>

#include "graph/cdc/cdc_switch.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/build_records.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/storage_mode.hpp"
#include "graph/tables/property_shape.hpp"

namespace tessel::graph::io::metadata {
namespace {

using dir_graph::DirGraph;

// The defaulted comparison goes through the members in declaration order, so major must stay
// before minor and minor before patch. The parts compare as numbers: 0.9.12 is lower than 0.10.0,
// although as text it would sort after it.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  friend auto operator<=>(const SemVer&, const SemVer&) = default;
};

// Accepts exactly three dot-separated decimal numbers once a suffix is cut off, and gives none for
// anything else. "1.4.2-rc1" is cut to "1.4.2" and gives {1, 4, 2}; "1.4" fails because no dot
// follows the second number, and an empty text fails at the first.
std::optional<SemVer> parse_semver(std::string_view text) {
  text = text.substr(0, text.find_first_of("-+"));
  std::uint64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, parts[i]);
    // A number too large for 64 bits reports an error here, and a part without digits, as in
    // "1..2", is refused too, so no part is used unset.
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

// None stands for the in-memory storage, which is how `metadata_storage_mode` takes an absent
// member on loading.
std::optional<std::string> storage_mode_of(const storage::GraphBackend& backend) {
  // A graph held in memory (a fork included) records no mode.
  const storage::StorageMode mode = storage::backend_storage_mode(backend);
  if (mode == storage::StorageMode::Default) return std::nullopt;
  return std::string(storage::storage_mode_name(mode));
}

// Orders triples by source, then connection, then target; std::tie compares through references, so
// no string is copied.
bool connectivity_less(const ConnectivityTriple& a, const ConnectivityTriple& b) {
  return std::tie(a.src, a.conn, a.tgt) < std::tie(b.src, b.conn, b.tgt);
}

// Copies a map into one with keys in byte order, so that two graphs with equal entries give the
// same sequence whatever their hash order. The source is left as it was.
template <typename Map>
auto ordered(const Map& map) {
  return TypeMap<typename Map::mapped_type>(map.begin(), map.end());
}

}  // namespace

std::string oldest_writer_version(std::string_view version) {
  auto parsed = parse_semver(version);
  // The library's own version must itself parse, since its result is dereferenced without a test.
  // Equal numbers are not lower: a pre-release of the library's own version gives the library's
  // version, while an older one is returned with its suffix intact.
  if (parsed && *parsed < *parse_semver(dir_graph::kLibraryVersion)) return std::string(version);
  return dir_graph::kLibraryVersion;
}

// The assignments follow the record's member order. A member added to the record but not set here
// is saved with its default value, without any error.
FileMetadata build_file_metadata(const DirGraph& graph, std::uint32_t core_data_version) {
  FileMetadata m;
  m.core_data_version = core_data_version;
  m.library_version = dir_graph::kLibraryVersion;
  // The oldest writer a load recorded, else the last one: whichever is older than this library stays.
  const std::string& recorded = graph_provenance(graph).writer_versions.oldest_writer.empty()
                                    ? graph_provenance(graph).writer_versions.library_version
                                    : graph_provenance(graph).writer_versions.oldest_writer;
  // The member is present only for an older writer. An empty, unreadable, equal or newer recorded
  // version comes back as this library's own, and the member then stays absent.
  if (std::string oldest = oldest_writer_version(recorded); oldest != dir_graph::kLibraryVersion) {
    m.oldest_writer = std::move(oldest);
  }
  m.schema_definition = graph_catalogue(graph).schema_definition();
  m.property_index_keys = graph_catalogue(graph).property_index_keys();
  m.composite_index_keys = graph_catalogue(graph).composite_index_keys();
  m.range_index_keys = graph_catalogue(graph).range_index_keys();
  m.unique_constraint_keys = graph_catalogue(graph).unique_constraint_keys();
  m.constraint_names = graph_catalogue(graph).constraint_names();
  m.ddl_unique_constraints = graph_catalogue(graph).ddl_unique_constraints();
  m.ddl_not_null_constraints = graph_catalogue(graph).ddl_not_null_constraints();
  m.ddl_property_type_constraints = graph_catalogue(graph).ddl_property_type_constraints();
  m.rel_ddl_not_null_constraints = graph_catalogue(graph).rel_ddl_not_null_constraints();
  m.rel_ddl_property_type_constraints = graph_catalogue(graph).rel_ddl_property_type_constraints();
  // A table the graph does not have leaves the record's empty default in place; the same holds for
  // the aliases, the parent types and the ontology below.
  if (graph_node_type_metadata(graph)) m.node_type_metadata = *graph_node_type_metadata(graph);
  if (graph_connection_type_metadata(graph)) m.connection_type_metadata = *graph_connection_type_metadata(graph);
  if (graph_id_field_aliases(graph)) m.id_field_aliases = *graph_id_field_aliases(graph);
  if (graph_title_field_aliases(graph)) m.title_field_aliases = *graph_title_field_aliases(graph);
  m.auto_vacuum_threshold = graph_auto_vacuum_threshold(graph);
  m.storage_mode = storage_mode_of(graph_backend(graph));
  if (graph_parent_types(graph)) m.parent_types = *graph_parent_types(graph);
  if (dir_graph::graph_ontology(graph)) m.ontology = *dir_graph::graph_ontology(graph);
  m.managed_labels = dir_graph::graph_managed_labels(graph);
  m.table_property_meta = graph_catalogue(graph).table_property_meta();
  m.property_shapes = graph_catalogue(graph).property_shapes();
  m.graph_instructions =
      StringMap(graph_catalogue(graph).graph_instructions().begin(), graph_catalogue(graph).graph_instructions().end());
  m.build_info = graph_provenance(graph).build_info;
  // Only a default other than Today is written out as text, so Today is recorded as an absent
  // member.
  if (graph_catalogue(graph).stored_valid_time_default().kind != dir_graph::ValidTimeDefault::Kind::Today) {
    m.valid_time_default = dir_graph::valid_time_default_text(graph_catalogue(graph).stored_valid_time_default());
  }
  m.source_root = graph_provenance(graph).source_root;
  m.source_fingerprint = graph_provenance(graph).source_fingerprint;
  m.source_dialect = graph_provenance(graph).source_dialect;
  m.source_build_version = graph_provenance(graph).source_build_version;
  m.source_options = graph_provenance(graph).source_options;
  m.user_schema_version = graph_provenance(graph).user_schema_version;
  m.checkpoint_lsn = graph_provenance(graph).checkpoint_lsn;
  // A live change-capture log hands off where it stands now; without one the hand-off the graph holds is kept.
  if (const auto status = cdc::cdc_status_snapshot(graph)) {
    m.cdc_handoff = dir_graph::CdcHandoff{status->epoch, status->current};
  } else {
    m.cdc_handoff = graph_cdc_handoff(graph);
  }
  // These two go through `ordered` to get sorted keys; the valid-time maps below are assigned
  // directly from the registry.
  m.spatial_configs = ordered(graph_catalogue(graph).spatial_configs());
  m.timeseries_configs = ordered(graph_catalogue(graph).timeseries_configs());
  m.temporal_node_configs = graph_catalogue(graph).valid_time_registry().nodes;
  m.temporal_edge_configs = graph_catalogue(graph).valid_time_registry().relationships;
  m.temporal_declarations = features::temporal::temporal_declarations_sorted(graph_catalogue(graph).valid_time_registry());
  m.timeseries_data_version = 2;
  // Counted now when no query has yet: readers of the file take the edge totals from this record.
  m.edge_type_counts = *dir_graph::edge_type_counts(graph);
  // Without triples the member stays absent, which remains distinct from a present but empty list.
  // With them, sorting comes before the move, so the record holds them in `connectivity_less`
  // order.
  if (auto triples = dir_graph::type_connectivity(graph)) {
    std::stable_sort(triples->begin(), triples->end(), connectivity_less);
    m.type_connectivity = std::move(*triples);
  }
  return m;
}

}  // namespace tessel::graph::io::metadata
