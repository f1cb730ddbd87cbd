/*
 * Gives access to the graph's provenance record, reached each time through DirGraphBuilder, for
 * callers that know the graph only by its forward declaration. The getters return references into
 * that record rather than copies, so a later setter call shows through them.
 */
#include "graph/dir_graph/graph_provenance.hpp"

#include <utility>

#include "graph/dir_graph/dir_graph_builder.hpp"

namespace tessel::graph::dir_graph {

const Provenance& graph_provenance(const DirGraph& graph) noexcept { return DirGraphBuilder::provenance(graph); }

const std::optional<CdcHandoff>& graph_cdc_handoff(const DirGraph& graph) noexcept {
  return DirGraphBuilder::provenance(graph).cdc_handoff;
}

void set_graph_cdc_handoff(DirGraph& graph, std::optional<CdcHandoff> handoff) noexcept {
  DirGraphBuilder::provenance(graph).cdc_handoff = handoff;
}

void stamp_graph_writer_versions(DirGraph& graph, std::string oldest_writer) {
  WriterVersions& versions = DirGraphBuilder::provenance(graph).writer_versions;
  // Only the oldest writer comes from the caller; the two constants overwrite whatever the record
  // held.
  versions.oldest_writer = std::move(oldest_writer);
  versions.library_version = kLibraryVersion;
  versions.format_revision = kFormatRevision;
}

void set_graph_data_advisories(DirGraph& graph, std::vector<DataAdvisory> advisories) {
  DirGraphBuilder::provenance(graph).data_advisories = std::move(advisories);
}

}  // namespace tessel::graph::dir_graph
