#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/section_codec.hpp"

// The bytes of a portable file become a new graph, after a memory ceiling has been checked against an
// estimate made from the metadata alone.
namespace tessel::graph::io {

class FileBytes;

using StorageMode = storage::StorageMode;

struct LoadOptions {
  std::optional<std::uint64_t> max_load_bytes;
  bool defer_index_rebuild = false;
  std::optional<StorageMode> storage_mode;

  // TESSEL_MAX_LOAD_MB and TESSEL_DEFER_INDEX_REBUILD; unusable values are reported on standard error and
  // ignored.
  static LoadOptions from_env();
};

struct LoadEstimate {
  std::uint64_t index_rebuild_bytes = 0;
  std::uint64_t graph_bytes = 0;
  std::uint64_t transient_bytes = 0;
  std::uint64_t node_rows = 0;
  std::uint32_t declared_indexes = 0;
};

LoadEstimate estimate_load_peak(const metadata::FileMetadata& metadata);
std::uint64_t index_entry_bytes(const std::vector<metadata::PortableColumnSection>& sections, std::string_view type,
                                std::span<const std::string> properties);
std::string load_ceiling_message(const LoadEstimate& estimate, std::uint64_t ceiling, bool defer_index_rebuild);

// `file` is the whole file (read or mapped by the caller, who keeps it alive for the call); `label` is
// what the container version check answered. When `file` is the mapping `source` holds, the pages of the
// topology and column sections leave memory as soon as they are decoded, instead of adding to the open's
// peak while the rest of the load runs.
std::expected<dir_graph::SharedGraph, IoError> load_portable_graph(std::span<const std::uint8_t> file,
                                                                   std::string_view label, const LoadOptions& options,
                                                                   const FileBytes* source = nullptr);

}  // namespace tessel::graph::io
