#include "graph/io/save_driver.hpp"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <variant>

#include "graph/dir_graph/columnarize.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/dir_graph/column_spill.hpp"
#include "graph/io/writer_lock.hpp"
#include "graph/dir_graph/columnarize.hpp"
#include "graph/schema/graph_config.hpp"

namespace tessel::graph::io {

void stamp_writer_versions(dir_graph::SharedGraph& graph) {
  dir_graph::DirGraph& g = dir_graph::make_mut(graph);
  g.provenance.writer_versions.oldest_writer =
      metadata::oldest_writer_version(g.provenance.writer_versions.oldest_writer);
  g.provenance.writer_versions.library_version = dir_graph::kLibraryVersion;
  g.provenance.writer_versions.format_revision = dir_graph::kFormatRevision;
}

void prepare_portable_save(dir_graph::SharedGraph& graph) {
  stamp_writer_versions(graph);
  dir_graph::DirGraph& g = dir_graph::make_mut(graph);
  // The file declares the indexes the graph holds now, so that a load rebuilds every one of them.
  g.refresh_index_keys();
  if (dir_graph::needs_columnarize(g)) {
    dir_graph::columnarize_nodes(g);
  } else {
    dir_graph::maybe_spill_column_stores(g);
  }
}

std::expected<void, GraphSaveError> save_graph_to_path(dir_graph::SharedGraph& graph, const std::filesystem::path& path,
                                                       const FileWriteOptions& options) {
  if (graph->store.backend.kind() == storage::BackendKind::Disk) {
    return std::unexpected(GraphSaveError{GraphSaveError::Kind::Io, "a disk-mode graph is saved to its directory, not to a portable file"});
  }
  prepare_portable_save(graph);
  if (auto written = write_graph_file(*graph, path, options); !written) {
    return std::unexpected(GraphSaveError{GraphSaveError::Kind::Io, written.error().message});
  }
  return {};
}

std::expected<void, GraphSaveError> save_graph_locked(dir_graph::SharedGraph& graph, const std::filesystem::path& path,
                                                      const FileWriteOptions& options) {
  // The lock is held, not only probed, until the new file is renamed into place and its directory synced:
  // a writer that asks for it in the meantime is refused instead of racing this save. A lock that this
  // very process already holds (a writer lease taken through another descriptor) covers the save: the
  // lease excludes other writers for as long as it lives.
  std::optional<WriterLockGuard> held;
  auto lock = acquire_writer_lock(path, std::chrono::nanoseconds(0), std::nullopt);
  if (auto* guard = std::get_if<WriterLockGuard>(&lock)) {
    held.emplace(std::move(*guard));
  } else if (auto* busy = std::get_if<WriterLockBusy>(&lock)) {
    if (!busy->holder.pid || *busy->holder.pid != static_cast<std::uint32_t>(::getpid())) {
      return std::unexpected(GraphSaveError{GraphSaveError::Kind::Io, busy->error.message});
    }
    // The acquisition that would have cleared leftovers of dead writers did not happen here.
    remove_stale_temp_files(path);
  } else {
    return std::unexpected(GraphSaveError{GraphSaveError::Kind::Io, "could not take the writer lock " + path.string() +
                                                                        ".lock: " + std::get<IoError>(lock).message});
  }
  return save_graph_to_path(graph, path, options);
}

}  // namespace tessel::graph::io
