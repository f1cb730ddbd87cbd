#include "graph/io/load_driver.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "graph/io/container.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/data_advisories.hpp"
#include "graph/io/file_bytes.hpp"
#include "graph/io/mapping_guard.hpp"
#include "graph/storage/timing/load_timer.hpp"

namespace tessel::graph::io {

using storage::timing::LoadTimer;
using storage::timing::load_timer_report;
using storage::timing::load_timer_start;

std::expected<dir_graph::SharedGraph, IoError> load_portable_bytes(std::span<const std::uint8_t> file,
                                                                   const std::filesystem::path& path,
                                                                   const LoadOptions& options,
                                                                   const FileBytes* source) {
  if (file.size() < 4) return std::unexpected(invalid_data("File is too small to be a valid tessel file."));
  // The first bytes are copied out under the guard: the file may already have lost its first page.
  std::uint8_t first4[4];
  if (!guarded_copy(first4, file.data(), sizeof first4)) return std::unexpected(truncated_while_reading());
  auto label = check_container_version(first4, quoted_path(path.string()));
  if (!label) return std::unexpected(label.error());
  return load_portable_graph(file, *label, options, source);
}

namespace {

// Opens, reads or maps, checks and loads the file; the file and its bytes are released on return.
std::expected<dir_graph::SharedGraph, IoError> load_portable_file(const std::filesystem::path& path,
                                                                  const LoadOptions& options) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    return std::unexpected(IoError{IoErrorKind::InvalidInput,
                                   quoted_path(path.string()) + " is a disk-mode graph directory, not a graph file",
                                   nullptr});
  }
  // Opened without waiting: a pipe in the graph's place would otherwise block the open until a writer came.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(io_error_at("opening", path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(io_error_at("reading the metadata of", path, errno));
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(IoError{IoErrorKind::InvalidInput,
                                   quoted_path(path.string()) + " is not a regular file, so it holds no graph", nullptr});
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);

  FileBytes bytes;
  const LoadTimer read_timer = load_timer_start();
  if (auto loaded = bytes.load(fd, size, path); !loaded) return std::unexpected(loaded.error());
  load_timer_report("file_read", read_timer);
  auto graph = load_portable_bytes(bytes.bytes(), path, options, &bytes);
  if (graph && bytes.mapped()) {
    // A mapping reads whatever the file holds now; a file cut short by another writer while it was read is
    // reported rather than trusted.
    struct stat after {};
    if (::fstat(fd, &after) != 0 || static_cast<std::uint64_t>(after.st_size) < size) {
      return std::unexpected(invalid_data(quoted_path(path.string()) + " was truncated by another writer while it was loading"));
    }
  }
  return graph;
}

}  // namespace

std::string summarize_names(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (names.size() > 5) out += ", and " + std::to_string(names.size() - 5) + " more";
  return out;
}

std::expected<dir_graph::SharedGraph, IoError> load_graph_path(const std::filesystem::path& path,
                                                               const LoadOptions& options) {
  auto graph = load_portable_file(path, options);
  if (graph) record_data_advisories(dir_graph::make_mut(*graph));
  // The open's buffers (inflated frames, the payloads of the sections, the lists it joins) are freed by now,
  // but the allocator keeps much of what they took as free pages of its heaps, resident beside the graph
  // until something reuses them: at a million functions about 8 MiB. They go back to the system here, once
  // per open, so that a process holds the graph and not the open's leftovers as well.
  ::malloc_trim(0);
  return graph;
}

std::expected<dir_graph::SharedGraph, IoError> load_graph_default(const std::filesystem::path& path) {
  return load_graph_path(path, LoadOptions::from_env());
}

}  // namespace tessel::graph::io
