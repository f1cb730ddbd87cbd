#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/file_bytes.hpp"
#include "graph/io/portable_load.hpp"

// A path becomes a loaded graph: small files are read, larger ones mapped read-only, and the bytes go
// through the container checks and the portable load.
namespace tessel::graph::io {

// The version check and the portable load of a file's bytes, read or mapped by the caller (who keeps them
// alive for the call): every read of a mapping, the head's first bytes included, runs under the truncation
// guard, so a file that another writer cuts short is reported as truncated, never a fault.
std::expected<dir_graph::SharedGraph, IoError> load_portable_bytes(std::span<const std::uint8_t> file,
                                                                   const std::filesystem::path& path,
                                                                   const LoadOptions& options,
                                                                   const FileBytes* source = nullptr);

std::expected<dir_graph::SharedGraph, IoError> load_graph_path(const std::filesystem::path& path,
                                                               const LoadOptions& options);

// The command line's load: `load_graph_path` with the options of the environment.
std::expected<dir_graph::SharedGraph, IoError> load_graph_default(const std::filesystem::path& path);

// The first five names joined with ", ", then ", and <n> more" for the rest.
std::string summarize_names(const std::vector<std::string>& names);

}  // namespace tessel::graph::io
