/*
 * Moves a decoded metadata record into the catalog, provenance, type tables and caches of a graph
 * that is being loaded. Control runs straight down apply_file_metadata, and some steps read what
 * earlier ones stored: the scrub works on a graph that already holds the constraint declarations,
 * and the connectivity step at the end reads the connection type table and the cached edge counts.
 * valid_time_default_from_text turns the stored text of one setting into a value, with a default
 * for text it cannot read.
 */
#include <algorithm>
#include <ostream>

#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/metadata/provenance_scrub.hpp"
#include "graph/io/metadata/valid_time_default_text.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::io::metadata {
namespace {

using dir_graph::DirGraph;
using dir_graph::DirGraphBuilder;
using dir_graph::ValidTimeDefault;

// Narrows the view from both ends, so the result points into the caller's characters and must not
// outlive them. Text made of blanks alone comes back empty.
std::string_view trim(std::string_view text) {
  // The explicit list keeps the result independent of the process's locale, which std::isspace
  // would consult.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The size test has to come first: std::equal with three iterators takes the length from a and
// would read past a shorter b. Only A to Z are folded, so other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Ends in one of three ways: the stored triples are installed, triples derived from the connection
// metadata are installed, or the graph's connectivity is left alone. A list that is present but
// empty is installed as it stands and stops the derivation; an absent list, or one dropped as
// stale, goes on to it when derive is set.
void install_type_connectivity(DirGraph& graph, std::optional<std::vector<ConnectivityTriple>> triples,
                               bool derive) {
  if (triples && !triples->empty()) {
    // Two triples with count 0 are kept on a graph with no edges and dropped on a graph with 12; a
    // single nonzero count is enough to keep the whole list.
    const bool all_zero = std::all_of(triples->begin(), triples->end(), [](const auto& t) { return t.count == 0; });
    // Counts of zero over a graph that has edges were written before the counts were known: stale.
    if (!(all_zero && storage::storage_edge_count(graph_backend(graph)) > 0)) {
      dir_graph::set_type_connectivity(graph, std::move(triples));
      return;
    }
    triples.reset();
  } else if (triples) {
    dir_graph::set_type_connectivity(graph, std::move(triples));
    return;
  }
  if (!derive || graph_connection_type_metadata(graph)->empty()) return;
  // Derived only from counts already cached (a loaded record's): never by walking the edges here.
  const std::optional<std::shared_ptr<const EdgeTypeCounts>> cached =
      DirGraphBuilder::caches(graph).edge_type_counts_cache.get();
  if (!cached) return;
  const std::shared_ptr<const EdgeTypeCounts>& counts = *cached;
  std::vector<ConnectivityTriple> derived;
  for (const auto& [connection, info] : *graph_connection_type_metadata(graph)) {
    auto found = counts->find(connection);
    // A connection type that the cached counts do not list still yields its triples, with a count
    // of 0.
    const std::uint64_t count = found == counts->end() ? 0 : found->second;
    std::vector<std::string> sources(info.source_types.begin(), info.source_types.end());
    std::vector<std::string> targets(info.target_types.begin(), info.target_types.end());
    // Sorting copies makes the order of triples within a connection type independent of how the
    // metadata's containers iterate.
    std::sort(sources.begin(), sources.end());
    std::sort(targets.begin(), targets.end());
    for (const std::string& src : sources) {
      // Pairs each source with each target and gives the triple the connection type's whole count,
      // not a share per pair: sources A and B, target C and a count of 5 give A to C with 5 and B
      // to C with 5.
      for (const std::string& tgt : targets) derived.push_back(ConnectivityTriple{src, connection, tgt, count});
    }
  }
  if (!derived.empty()) dir_graph::set_type_connectivity(graph, std::move(derived));
}

}  // namespace

// Takes the record by value so that its containers can be moved out; a member of m that has been
// moved must not be read again further down.
void apply_file_metadata(FileMetadata m, DirGraph& graph, bool derive_type_connectivity, std::ostream& notices) {
  // A container being filled from its file: the loader writes the records themselves.
  dir_graph::Catalog& catalog = DirGraphBuilder::catalog(graph);
  dir_graph::Provenance& provenance = DirGraphBuilder::provenance(graph);
  // 1. Declarations, then the scrub that cleans them.
  catalog.schema_definition = std::move(m.schema_definition);
  catalog.property_index_keys = std::move(m.property_index_keys);
  catalog.composite_index_keys = std::move(m.composite_index_keys);
  catalog.range_index_keys = std::move(m.range_index_keys);
  catalog.unique_constraint_keys = std::move(m.unique_constraint_keys);
  catalog.constraint_names = std::move(m.constraint_names);
  catalog.ddl_unique_constraints = std::move(m.ddl_unique_constraints);
  catalog.ddl_not_null_constraints = std::move(m.ddl_not_null_constraints);
  catalog.ddl_property_type_constraints = std::move(m.ddl_property_type_constraints);
  catalog.rel_ddl_not_null_constraints = std::move(m.rel_ddl_not_null_constraints);
  catalog.rel_ddl_property_type_constraints = std::move(m.rel_ddl_property_type_constraints);
  catalog.property_shapes = std::move(m.property_shapes);
  // The scrub is handed just the graph, so the constraints must already be in the catalog. Each
  // description it returns becomes one line in notices.
  for (const std::string& description : scrub_provenance_constraints(graph)) {
    notices << provenance_notice(description) << '\n';
  }
  // 3.-4. Shared type tables, replaced whole so that holders of the old ones keep them.
  graph_install_type_tables(graph, dir_graph::StoreTypeTables{
      .node_type_metadata = std::move(m.node_type_metadata),
      .connection_type_metadata = std::move(m.connection_type_metadata),
      .id_field_aliases = std::move(m.id_field_aliases),
      .title_field_aliases = std::move(m.title_field_aliases),
      .parent_types = std::move(m.parent_types),
  });
  graph_set_auto_vacuum_threshold(graph, m.auto_vacuum_threshold);
  // 6. The ontology and what is derived from it.
  dir_graph::install_graph_ontology_declarations(
      graph, std::make_shared<const ontology::OntologyStore>(std::move(m.ontology)), std::move(m.managed_labels));
  catalog.table_property_meta = std::move(m.table_property_meta);
  catalog.graph_instructions = {m.graph_instructions.begin(), m.graph_instructions.end()};
  provenance.build_info = std::move(m.build_info);
  catalog.valid_time_default =
      m.valid_time_default ? valid_time_default_from_text(*m.valid_time_default) : ValidTimeDefault{};
  // Reads the value back from the catalog, so the assignment above must come first for the active
  // default to agree with the declared one.
  dir_graph::set_graph_active_valid_time_default(graph, catalog.valid_time_default);
  provenance.source_root = std::move(m.source_root);
  provenance.source_fingerprint = m.source_fingerprint;
  provenance.source_dialect = std::move(m.source_dialect);
  provenance.source_build_version = std::move(m.source_build_version);
  provenance.source_options = std::move(m.source_options);
  provenance.user_schema_version = m.user_schema_version;
  provenance.checkpoint_lsn = m.checkpoint_lsn;
  provenance.cdc_handoff = m.cdc_handoff;
  catalog.spatial_configs = {m.spatial_configs.begin(), m.spatial_configs.end()};
  catalog.timeseries_configs = {m.timeseries_configs.begin(), m.timeseries_configs.end()};
  // 10. Declarations, when a record has them, are the whole truth of valid time; older records carry only
  // the two configuration maps.
  catalog.valid_time_registry =
      m.temporal_declarations.empty()
          ? features::temporal::registry_from_configs(std::move(m.temporal_node_configs), m.temporal_edge_configs)
          : features::temporal::registry_from_declarations(m.temporal_declarations);
  provenance.writer_versions.library_version = m.library_version;
  // A record with no oldest writer, or an empty one, counts its own library version as the oldest.
  provenance.writer_versions.oldest_writer =
      m.oldest_writer && !m.oldest_writer->empty() ? std::move(*m.oldest_writer) : m.library_version;
  // Comes from the running code's constant, not from the record, unlike the two versions above.
  provenance.writer_versions.format_revision = dir_graph::kFormatRevision;
  // Must run before the connectivity step, which derives its triples from this cache and gives up
  // when it is unset.
  if (m.edge_type_counts) {
    DirGraphBuilder::caches(graph).edge_type_counts_cache.set(
        std::make_shared<const EdgeTypeCounts>(std::move(*m.edge_type_counts)));
  }
  install_type_connectivity(graph, std::move(m.type_connectivity), derive_type_connectivity);
}

// Accepts surrounding blanks and either letter case for the two words, so " ALL " selects all. The
// word today, empty text and text that is no dashed date give the same default value, so a bad
// setting does not fail the load.
ValidTimeDefault valid_time_default_from_text(std::string_view text) {
  const std::string_view value = trim(text);
  if (equals_ignoring_ascii_case(value, "all")) return ValidTimeDefault{ValidTimeDefault::Kind::All, {}};
  if (equals_ignoring_ascii_case(value, "today")) return {};
  if (auto date = datatypes::parse_date_dashed(value)) return ValidTimeDefault{ValidTimeDefault::Kind::Date, *date};
  return {};
}

}  // namespace tessel::graph::io::metadata
