/*
 * Puts new contents at a path by filling a temporary sibling, syncing it, renaming it over the
 * target and syncing the directory, in that order. `TempFile` carries the descriptor and the name
 * through these stages and cleans up when one of them fails. A graph save first encodes its
 * sections, metadata and checksum in memory, with checks before and after the section encoding, so
 * a failure up to then has created no file. `replace_file_contents` takes the same route for bytes
 * that are already complete, and both draw their temporary names from one counter.
 */
#include "graph/io/file_writer.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/column_sections.hpp"
#include "graph/io/container.hpp"
#include "graph/io/embedding_sections.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/topology_section.hpp"
#include "graph/io/writer_lock.hpp"
#include "graph/parallel/thread_start.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/mapped_files_check.hpp"

namespace tessel::graph::io {
namespace {

// Together with the process id this keeps temporary names apart when several threads save at once:
// in process 4242 a save of `a.tsl` that draws 2 writes to `a.tsl.tmp.4242.2`. Only the uniqueness
// of the number matters, so relaxed ordering is enough.
std::atomic<std::uint64_t> g_save_counter{0};

IoError os_error(std::string_view action, const std::filesystem::path& path, int errno_value) {
  IoError cause = IoError::from_errno(errno_value);
  cause.message = std::string(action) + " '" + path.string() + "': " + cause.message;
  return cause;
}

// Owns the temporary file until it is renamed: every early return closes and removes it.
class TempFile {
 public:
  TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  // The source is left with descriptor -1 and marked as renamed, so its destructor neither closes
  // nor unlinks: the file has one owner at a time.
  TempFile(TempFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), renamed_(std::exchange(other.renamed_, true)) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    // Already -1 after `sync_and_close`, whether or not the close succeeded, so the descriptor is
    // not closed twice. The name is still removed if the rename fails after that.
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  std::expected<void, IoError> write_all(std::span<const std::span<const std::uint8_t>> pieces) {
    for (std::span<const std::uint8_t> piece : pieces) {
      while (!piece.empty()) {
        // One call is asked for at most 1 GiB, and a short write advances the piece by what was
        // taken. A piece of 2.5 GiB therefore needs at least three calls.
        const ssize_t n = ::write(fd_, piece.data(), std::min<std::size_t>(piece.size(), 1u << 30));
        if (n < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(os_error("writing", path_, errno));
        }
        piece = piece.subspan(static_cast<std::size_t>(n));
      }
    }
    return {};
  }
  std::expected<void, IoError> sync_and_close() {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return std::unexpected(os_error("syncing", path_, errno));
    }
    const int fd = fd_;
    // Cleared before the close, because Linux releases the descriptor even when `close` reports an
    // error. A second close could hit a file that another thread has since opened under the same
    // number. For the same reason an interrupted close is not retried and counts as done.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(os_error("closing", path_, errno));
    return {};
  }
  void mark_renamed() { renamed_ = true; }

 private:
  int fd_;
  std::filesystem::path path_;
  bool renamed_ = false;
};

// The temporary sibling is created new: never through a symbolic link planted at its name, never by
// truncating a file someone else holds open. A leftover of this very name (an earlier process with this
// id) is removed once and the creation retried.
std::expected<TempFile, IoError> create_temp_sibling(const std::filesystem::path& path, unsigned mode) {
  // `O_EXCL` makes the open fail with `EEXIST` when anything stands at the name, a dangling
  // symbolic link included.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
    if (fd >= 0) return TempFile(fd, path);
    if (errno == EINTR) continue;
    if (errno != EEXIST || attempt > 0) return std::unexpected(os_error("creating", path, errno));
    ::unlink(path.c_str());
  }
  return std::unexpected(os_error("creating", path, EEXIST));
}

void step(const FileWriteOptions& options, std::string_view name) {
  if (options.on_step) options.on_step(name);
}

// Writes `pieces` in order and shows them to the caller's observer once they are in the file.
std::expected<void, IoError> write_observed(TempFile& file, std::span<const std::span<const std::uint8_t>> pieces,
                                            const FileWriteOptions& options) {
  // A failed write returns before the observer runs, so a digest kept there is not fed pieces from
  // a group that did not reach the file in full.
  if (auto written = file.write_all(pieces); !written) return written;
  if (options.on_written) {
    for (const std::span<const std::uint8_t> piece : pieces) options.on_written(piece);
  }
  return {};
}

}  // namespace

// For `/data/a.tsl` this gives `a.tsl.tmp.`, without the directory. Callers add the process id and
// a counter and join the result to the target's parent, which keeps the later rename inside one
// directory.
std::string temp_file_name_for(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty()) name = "graph.tsl";
  return name + ".tmp.";
}

std::expected<void, IoError> verify_column_keys_interned(const dir_graph::DirGraph& graph) {
  for (const auto& [type, store] : storage::storage_column_stores(graph_backend(graph))) {
    // A store is a chain of segments, each with its own schema, so the keys of every segment are
    // checked; a null store has none.
    for (const storage::column_store::ColumnStore* segment = store.get(); segment != nullptr; segment = segment->next.get()) {
      for (const auto key : segment->schema->keys()) {
        if (graph_interner(graph).try_resolve(storage::InternedKey{key})) continue;
        // The type itself may lack a name too; the message then shows an empty one instead of
        // failing to be built.
        const auto type_name = graph_interner(graph).try_resolve(type);
        return std::unexpected(invalid_data("ColumnStore for type '" + std::string(type_name.value_or("")) +
                                            "' contains unregistered InternedKey " + std::to_string(key) +
                                            "; refusing to serialize an unknown property name"));
      }
    }
  }
  return {};
}

// An error before or at the rename leaves the old file in place. An error from the final directory
// sync comes after it, when `path` already names the new contents.
std::expected<void, IoError> replace_file_contents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                                   unsigned create_mode) {
  remove_stale_temp_files(path);
  const std::string temp_name = temp_file_name_for(path) + std::to_string(::getpid()) + "." +
                                std::to_string(g_save_counter.fetch_add(1, std::memory_order_relaxed));
  auto file = create_temp_sibling(path.parent_path() / temp_name, create_mode);
  if (!file) return std::unexpected(file.error());
  const std::span<const std::uint8_t> pieces[] = {bytes};
  if (auto written = file->write_all(pieces); !written) return std::unexpected(written.error());
  // The contents must reach the disk before the name does; otherwise a crash after the rename
  // could leave `path` naming a file whose data was never stored.
  if (auto synced = file->sync_and_close(); !synced) return std::unexpected(synced.error());
  if (::rename(file->path().c_str(), path.c_str()) != 0) return std::unexpected(os_error("renaming", file->path(), errno));
  // From here the temporary name is no longer this object's to remove.
  file->mark_renamed();
  return sync_directory(path.parent_path());
}

std::expected<void, IoError> sync_directory(const std::filesystem::path& dir) {
  const std::filesystem::path target = dir.empty() ? std::filesystem::path(".") : dir;
  const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error("opening", target, errno));
  int result = 0;
  while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
  }
  // Saved at once because `close` may overwrite `errno`. After a successful sync the saved value
  // means nothing, which is why `result` is tested first below.
  const int saved = errno;
  ::close(fd);
  if (result != 0 && saved != EINVAL && saved != ENOTSUP && saved != EOPNOTSUPP) {
    return std::unexpected(os_error("syncing the directory", target, saved));
  }
  return {};
}

// As with `replace_file_contents`, an error does not prove that the old file is still there: the
// directory sync can fail after the rename has taken effect.
std::expected<void, IoError> write_graph_file(const dir_graph::DirGraph& graph, const std::filesystem::path& path,
                                              const FileWriteOptions& options) {
  if (auto verified = verify_column_keys_interned(graph); !verified) return std::unexpected(verified.error());
  if (auto intact = storage::check_mapped_files_intact(graph_backend(graph)); !intact)
    return std::unexpected(intact.error());

  // The topology is compressed beside the column sections: both only read the graph. The threads are shared
  // between the two rather than each taking all of them, which would leave twice as many threads as cores.
  // The columns take two shares in three: on half the threads the topology is done well before them (a code
  // graph's Java build: 26-44 ms against 49-85 ms), and its threads then stand idle.
  const unsigned topology_threads = std::max(1u, options.threads / 3);
  // With 8 threads the topology gets 2 and the columns 6. With 1 thread each side still gets one,
  // so two encoders run beside each other even then.
  const unsigned column_threads = std::max(1u, options.threads - topology_threads);
  // Holds an error until the worker assigns its result.
  std::expected<SectionBytes, IoError> topology = std::unexpected(IoError{});
  {
    parallel::SideTask topology_worker([&] {
      topology = encode_topology_section(graph, {.threads = topology_threads});
    });
    auto columns_result = encode_column_sections(graph, column_threads);
    // The worker writes `topology` through a captured reference, so neither result is examined
    // before the join; reading it earlier would be a data race.
    topology_worker.join();
    if (!topology) return std::unexpected(topology.error());
    if (!columns_result) return std::unexpected(columns_result.error());
    // The sections were encoded from the graph's mappings: a file cut short under them served zeros, which
    // must not replace the destination.
    if (auto intact = storage::check_mapped_files_intact(graph_backend(graph)); !intact)
      return std::unexpected(intact.error());

    // The topology worker has finished by now, so this step may use the full thread count.
    auto optional = encode_embedding_sections(graph, options.threads);
    if (!optional) return std::unexpected(optional.error());
    metadata::FileMetadata metadata = metadata::build_file_metadata(graph, optional->core_data_version);
    // Spans only: the bytes stay in `columns_result`, which has to live until the sections are
    // written.
    const std::vector<std::span<const std::uint8_t>> column_bytes(columns_result->sections.begin(),
                                                                  columns_result->sections.end());
    std::array<metadata::SectionView, 8> optional_views;
    // A view keeps the index of its section, and a section the graph does not have leaves its
    // place empty. The metadata step gets all eight places, while the write loop below skips the
    // empty ones.
    for (std::size_t i = 0; i < optional_views.size(); ++i) {
      if (optional->sections[i]) optional_views[i] = std::span<const std::uint8_t>(*optional->sections[i]);
    }
    metadata::record_saved_sections(metadata, *topology, column_bytes, columns_result->entries, optional_views,
                                    std::nullopt);
    auto written_json = metadata::write_file_metadata_json_compact(metadata);
    if (!written_json) return std::unexpected(std::move(written_json.error()));
    const std::string& json = *written_json;
    // The 4 extra bytes are the checksum that follows the JSON. They count towards both the limit
    // and the recorded length, so 100 bytes of JSON are recorded as 104.
    if (json.size() + 4 > kMaxMetadataBytes) {
      return std::unexpected(invalid_data("v8 metadata is " + std::to_string(json.size() + 4) + " bytes; limit is 67108864"));
    }
    GraphFileHeader header;
    header.core_data_version = metadata.core_data_version;
    header.metadata_length = static_cast<std::uint32_t>(json.size() + 4);
    const auto head = header.bytes();
    const std::span<const std::uint8_t> json_bytes(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    // One running CRC over the header and then the JSON, so the header's fields must be final
    // before this line. The sections are not part of this sum. It is stored lowest byte first:
    // 0x11223344 is written as 44 33 22 11.
    const std::uint32_t checksum = crc32_update(crc32_update(0, head), json_bytes);
    const std::array<std::uint8_t, 4> checksum_bytes{static_cast<std::uint8_t>(checksum), static_cast<std::uint8_t>(checksum >> 8),
                                                     static_cast<std::uint8_t>(checksum >> 16),
                                                     static_cast<std::uint8_t>(checksum >> 24)};

    const std::filesystem::path dir = path.parent_path();
    const std::string temp_name = temp_file_name_for(path) + std::to_string(::getpid()) + "." +
                                  std::to_string(g_save_counter.fetch_add(1, std::memory_order_relaxed));
    auto file = create_temp_sibling(dir / temp_name, options.create_mode);
    if (!file) return std::unexpected(file.error());
    step(options, "created");
    const std::span<const std::uint8_t> head_pieces[] = {head};
    if (auto written = write_observed(*file, head_pieces, options); !written) return std::unexpected(written.error());
    step(options, "head");
    const std::span<const std::uint8_t> metadata_pieces[] = {json_bytes, checksum_bytes};
    if (auto written = write_observed(*file, metadata_pieces, options); !written) return std::unexpected(written.error());
    step(options, "metadata");
    // Topology, then columns, then the optional sections in index order: the same order in which
    // they were passed to `record_saved_sections`. A change to one has to be matched in the other.
    std::vector<std::span<const std::uint8_t>> sections{*topology};
    for (const auto& section : columns_result->sections) sections.emplace_back(section);
    for (const auto& view : optional_views) {
      if (view) sections.push_back(*view);
    }
    for (const auto& section : sections) {
      const std::span<const std::uint8_t> one[] = {section};
      if (auto written = write_observed(*file, one, options); !written) return std::unexpected(written.error());
      step(options, "section");
    }
    // Nothing may be written after this, as the descriptor is closed; the rename below works on
    // the name alone.
    if (auto synced = file->sync_and_close(); !synced) return std::unexpected(synced.error());
    step(options, "synced");
    if (::rename(file->path().c_str(), path.c_str()) != 0) return std::unexpected(os_error("renaming", file->path(), errno));
    file->mark_renamed();
    step(options, "renamed");
  }
  // The encoded sections were freed at the end of the block above, so they are not held while the
  // directory is synced.
  auto synced = sync_directory(path.parent_path());
  step(options, "directory synced");
  return synced;
}

}  // namespace tessel::graph::io
