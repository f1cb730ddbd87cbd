/*
 * Copies the collected batches of a source graph into the target, one kind of element after
 * another. Nodes go first because the later steps look them up by id: labels through the id index,
 * connections through their endpoint columns. Each batch becomes a frame, gives up its rows, and
 * is handed to the ordinary batch writer together with the conflict mode and the plan's unaudited
 * declarations. Counts and messages are added to the report as each batch succeeds, so on an error
 * the report still holds the sums of the batches before it.
 */
#include "graph/mutation/extension_writes.hpp"

#include <algorithm>

#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph/mutation/connection_batch.hpp"
#include "graph/mutation/endpoint_resolution.hpp"
#include "graph/mutation/node_batch.hpp"

namespace tessel::graph::mutation {
namespace {

// Moves the texts out of the batch report, whose counts stay readable. It serves node and
// connection reports alike, as both have these two lists.
template <typename Batch>
void append_messages(ExtendReport& report, Batch& batch) {
  for (std::string& text : batch.warnings) report.warnings.push_back(std::move(text));
  for (std::string& text : batch.diagnostic_messages) report.diagnostic_messages.push_back(std::move(text));
}

}  // namespace

std::expected<void, std::string> write_extension(dir_graph::DirGraph& target, const dir_graph::DirGraph& source,
                                                 ExtensionSources sources, const ExtensionPlan& plan,
                                                 std::optional<std::string_view> conflict_handling,
                                                 ExtendReport& report) {
  for (auto& [type, batch] : sources.node_batches) {
    // Asked for each type just before its own write: the answer depends on whether the target
    // already holds the type, which the write below changes.
    const auto [id_name, title_name] = extension_identity_columns(target, source, type, batch);
    auto frame = node_batch_frame(batch, id_name, title_name);
    if (!frame) return std::unexpected(std::move(frame.error()));
    // The frame has its own copies of the cells by now. Dropping the rows here keeps a large type
    // from being held twice while it is written; `sources` is taken by value, so no caller sees it
    // emptied.
    batch.rows = {};
    auto written = add_nodes_batch(target, std::move(*frame), type, id_name, title_name, conflict_handling,
                                   nullptr, plan.unaudited);
    if (!written) return std::unexpected(std::move(written.error()));
    report.nodes_created += written->nodes_created;
    report.nodes_updated += written->nodes_updated;
    report.nodes_skipped += written->rows_skipped;
    append_messages(report, *written);
  }

  for (const SecondaryLabelRecord& record : sources.labels) {
    // A merge of graphs runs outside any statement: a repeated id it meets warns onto standard error.
    dir_graph::ensure_graph_id_index(target, record.node_type, nullptr);
    const auto index = graph_id_indices(target).get(record.node_type);
    // Ids are looked up within the record's own type. An id that the index does not hold is passed
    // over without a message or a count.
    const auto node = index ? index->find(record.id) : std::nullopt;
    if (!node) continue;
    for (const std::string& label : record.labels) {
      // Counts only the labels that add_node_label reports as added.
      if (dir_graph::add_node_label(target, *node, graph_intern(target, label))) ++report.labels_added;
    }
  }

  // Copied because the source is const and the merge below takes each configuration by move. The
  // sort makes the merges run in type name order, whatever order the source lists them in.
  std::vector<std::pair<std::string, dir_graph::SpatialConfig>> spatial(graph_catalogue(source).spatial_configs().begin(),
                                                                        graph_catalogue(source).spatial_configs().end());
  std::stable_sort(spatial.begin(), spatial.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [type, config] : spatial) dir_graph::merge_spatial_config(target, type, std::move(config));

  for (auto& [key, batch] : sources.connection_batches) {
    auto frame = connection_batch_frame(batch);
    if (!frame) return std::unexpected(std::move(frame.error()));
    batch.rows = {};
    // The pair leaves out the target type and was settled before any write. If KNOWS from Person
    // is a first load, the batches to Person and to City both count as one, although the first has
    // written KNOWS relationships by the time the second runs.
    const bool first = plan.first_load.contains(std::pair{std::get<0>(key), batch.source_type});
    // A new tracker for each batch, so nothing noted about one batch's rows carries over to the
    // next.
    DuplicateRowTracker tracker;
    const ConnectionNames names{std::get<0>(key), batch.source_type, "src_id", batch.target_type, "tgt_id",
                                std::nullopt,     std::nullopt};
    auto written = add_connections_batch(target, std::move(*frame), names, conflict_handling,
                                         first ? FirstLoad::Yes : FirstLoad::No, tracker, {}, nullptr,
                                         plan.unaudited);
    if (!written) return std::unexpected(std::move(written.error()));
    report.connections_created += written->connections_created;
    report.connections_updated += written->connections_updated;
    report.connections_skipped += written->rows_skipped;
    append_messages(report, *written);
  }
  return {};
}

}  // namespace tessel::graph::mutation
