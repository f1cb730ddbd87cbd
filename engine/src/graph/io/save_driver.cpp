#include "graph/io/save_driver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <variant>

#include "graph/dir_graph/column_spill.hpp"
#include "graph/dir_graph/columnarize.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/io/container.hpp"
#include "graph/io/file_bytes.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/wal/wal_file.hpp"
#include "graph/io/wal/wal_recovery.hpp"
#include "graph/io/writer_lock.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/storage/backend_capabilities.hpp"

namespace tessel::graph::io {

void stamp_writer_versions(dir_graph::SharedGraph& graph) {
  dir_graph::DirGraph& g = dir_graph::make_mut(graph);
  stamp_graph_writer_versions(g, metadata::oldest_writer_version(graph_provenance(g).writer_versions.oldest_writer));
}

void prepare_portable_save(dir_graph::SharedGraph& graph) {
  stamp_writer_versions(graph);
  dir_graph::DirGraph& g = dir_graph::make_mut(graph);
  // The file declares the indexes the graph holds now, so that a load rebuilds every one of them.
  dir_graph::refresh_index_keys(g);
  if (dir_graph::needs_columnarize(g)) {
    dir_graph::columnarize_nodes(g);
  } else {
    dir_graph::maybe_spill_column_stores(g);
  }
}

namespace {

// The checkpoint the graph file at `path` records, read from its head and metadata alone; 0 when no file is
// there yet (it holds no commit at all).
std::expected<std::uint64_t, IoError> destination_checkpoint(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    return std::unexpected(IoError::from_errno(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(IoError::from_errno(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(IoError{IoErrorKind::InvalidInput, "not a regular file", nullptr});
  // Mapped, a large file costs only the pages of its head and metadata.
  FileBytes file;
  if (auto loaded = file.load(fd, static_cast<std::uint64_t>(st.st_size), path); !loaded)
    return std::unexpected(loaded.error());
  auto head = copy_head_and_metadata(file.bytes());
  if (!head) return std::unexpected(head.error());
  if (head->size() < 4)
    return std::unexpected(IoError{IoErrorKind::InvalidData, "file is truncated — header incomplete", nullptr});
  auto label = check_container_version(std::span<const std::uint8_t>(*head).first<4>(), quoted_path(path.string()));
  if (!label) return std::unexpected(label.error());
  auto checked = check_head_and_metadata(*head, *label);
  if (!checked) return std::unexpected(checked.error());
  return checked->metadata.checkpoint_lsn;
}

}  // namespace

std::expected<void, GraphSaveError> prepare_save_destination_wal(const std::filesystem::path& path,
                                                                 std::ostream& diagnostics) {
  const auto failed = [](std::string message) {
    return std::unexpected(GraphSaveError{GraphSaveError::Kind::Io, std::move(message)});
  };
  const std::filesystem::path log = wal::wal_sidecar_path(path);
  auto summary = wal::wal_read_file(log, diagnostics);
  if (!summary) return failed(std::move(summary.error()));
  // A log without an intact frame holds no commit to lose; it is left as it is.
  if (summary->intact_frames == 0) return {};
  auto checkpoint = destination_checkpoint(path);
  if (!checkpoint)
    return failed("cannot read the checkpoint of " + quoted_path(path.string()) +
                  " to judge its write-ahead log: " + checkpoint.error().message);
  if (summary->max_lsn > *checkpoint)
    return std::unexpected(GraphSaveError{
        GraphSaveError::Kind::Refused,
        "the write-ahead log at '" + log.string() +
            "' holds commits its destination checkpoint does not contain; open that destination at level 'full' "
            "or 'normal' to recover them before save-as, or move the sidecar aside first to deliberately discard "
            "those commits."});
  // Every commit of the log is in the destination's checkpoint: after the writer's open has set aside what it
  // cannot keep, the log starts over from its bare header, ready for the commits after the new file.
  auto writer = wal::wal_open_writer(log, wal::wal_quarantine_timestamp(), diagnostics);
  if (!writer) return failed(std::move(writer.error()));
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{writer->fd};
  if (auto reset = wal::wal_reset_to_header(*writer); !reset) return failed(std::move(reset.error().message));
  return {};
}

std::expected<void, GraphSaveError> save_graph_to_path(dir_graph::SharedGraph& graph, const std::filesystem::path& path,
                                                       const FileWriteOptions& options) {
  if (storage::storage_directory_is_store(graph_backend(*graph))) {
    return std::unexpected(GraphSaveError{GraphSaveError::Kind::Io, "a disk-mode graph is saved to its directory, not to a portable file"});
  }
  // No graph of this build carries an attached log, so the destination's log is always another writer's:
  // it is judged against the destination's checkpoint before the file is replaced, and its notices are the
  // process's diagnostics.
  if (auto prepared = prepare_save_destination_wal(path, std::cerr); !prepared)
    return std::unexpected(std::move(prepared.error()));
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
    return std::unexpected(
        GraphSaveError{GraphSaveError::Kind::Io, writer_lock_failure_text(path, std::get<IoError>(lock).message)});
  }
  return save_graph_to_path(graph, path, options);
}

}  // namespace tessel::graph::io
