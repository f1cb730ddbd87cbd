/*
 * Turns whole-graph requests into calls on the loaders, savers and store reads, and reduces their
 * errors to plain text. Opening branches on what stands at the path: a directory goes to the
 * disk-mode open, anything else to the file loader. Saving branches on the graph instead, whatever
 * the path looks like. The questions about types and properties read indexes and metadata without
 * changing the graph.
 */
#include "graph/engine/graphs.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/engine/storage_modes.hpp"

#include <algorithm>
#include <array>

#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/io/container.hpp"
#include "graph/io/file_writer.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/wal/wal_recovery.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::engine {

std::expected<Graph, std::string> open_graph(const std::filesystem::path& path, std::optional<std::size_t> record_budget) {
  // The error code keeps the check from throwing. A path that is missing or can't be examined
  // counts as no directory and goes on to the file loader.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return open_disk_directory(path, std::nullopt, record_budget);
  auto graph = load_graph_file(path);
  if (!graph) return std::unexpected(std::move(graph.error()));
  // Placement needs the loaded column stores, so it comes after the load; if it fails, the loaded
  // graph is dropped and only the text returns.
  if (auto placed = place_mapped_columns(*graph); !placed) return std::unexpected(std::move(placed.error()));
  return std::move(*graph);
}

std::expected<Graph, std::string> load_graph_file(const std::filesystem::path& path) {
  auto graph = io::load_graph_default(path);
  if (!graph) return std::unexpected(std::move(graph.error().message));
  return std::move(*graph);
}

std::expected<void, std::string> refuse_unreplayed_log(const dir_graph::DirGraph& graph, const std::filesystem::path& path,
                                                       std::ostream& diagnostics) {
  return io::wal::wal_unreplayed_commits_guard(path, graph_provenance(graph).checkpoint_lsn, diagnostics);
}

unsigned section_save_threads() { return io::section_threads(); }

// A disk graph takes only `on_warning` from the options; the create mode, byte observer and thread
// count apply to file saves alone.
std::expected<void, std::string> save_graph(Graph& graph, const std::filesystem::path& path, const SaveOptions& options) {
  // The disk root guards itself against a second writer with its own lock.
  if (graph_directory_is_store(*graph)) return save_disk_graph(graph, path, options.on_warning);
  io::FileWriteOptions write;
  write.create_mode = options.create_mode;
  write.on_written = options.on_written;
  // A count of 0 becomes 1, and 4 stays 4.
  write.threads = std::max(1u, options.threads);
  auto saved = io::save_graph_locked(graph, path, write);
  if (!saved) return std::unexpected(std::move(saved.error().message));
  return {};
}

std::optional<std::string> recorded_source_root(const dir_graph::DirGraph& graph) {
  return dir_graph::graph_source_stamp(graph).root;
}

bool has_node_of_type(const dir_graph::DirGraph& graph, std::string_view type) {
  auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return false;
  auto nodes = storage::disk::type_indices_view_iter(*view);
  // One step of the iterator settles it, so a large type costs no full walk, and a type whose
  // index entry is empty still answers false.
  return nodes.next().has_value();
}

bool has_recorded_property(const dir_graph::DirGraph& graph, std::string_view type, std::string_view property) {
  const auto entry = graph_node_type_metadata(graph)->find(type);
  // An unknown type stops at the first test, before the entry is read. The answer comes from the
  // type's metadata; no node is looked at.
  return entry != graph_node_type_metadata(graph)->end() && entry->second.contains(property);
}

void set_graph_instructions(Graph& graph, std::string_view text) {
  dir_graph::graph_catalogue_for_write(dir_graph::make_mut(graph)).set_graph_instructions(text);
}

bool starts_like_graph_file(std::span<const std::uint8_t, 4> head) {
  // Only the magic decides: the version byte is set to the current one, since a graph of an older
  // container version is still a graph.
  std::array<std::uint8_t, 4> current{head[0], head[1], head[2], io::kContainerVersion};
  // The fourth byte of `head` is never read, so two files differing only there get the same
  // answer. The error itself is dropped.
  return io::check_container_version(current, "").has_value();
}

std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes) {
  // The `io::` qualifier is needed: without it the call would find this function again and
  // recurse.
  auto written = io::replace_file_contents(path, bytes);
  if (!written) return std::unexpected(std::move(written.error().message));
  return {};
}

}  // namespace tessel::graph::engine
