#pragma once

#include <expected>
#include <filesystem>

#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::storage::mapped {

// Opens an existing file of a graph directory for reading or mapping (`flags`: O_RDONLY or O_RDWR, plus
// any others): without waiting, so that a pipe or a device put in a file's place cannot stall the open,
// and refusing anything but a regular file or a directory (which the callers refuse in their own words)
// with "not a regular file". The descriptor is returned blocking again, close-on-exec.
std::expected<int, IoError> open_graph_file(const std::filesystem::path& path, int flags);

}  // namespace tessel::graph::storage::mapped
