#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "graph/engine/graphs.hpp"
#include "parsers/mod/source_read_observer.hpp"

namespace vantrel::ingest {

class RecordRelease;

// What a front end asks of the working-tree build.
struct TreeBuildRequest {
  std::filesystem::path source;  // canonical
  bool include_tests = true;
  bool include_docs = false;
  std::optional<std::uint64_t> max_loc_per_file;
  bool verbose = false;
  SourceReadObserver* read_observer = nullptr;  // told of every parsed file's bytes as they are read
  // Set from another thread to stop the build, which then answers `kBuildCancelledText`.
  const std::atomic<bool>* cancel = nullptr;
  // When given, the spent parse records go to this owner, which frees them beside the caller (who may save the
  // graph meanwhile), instead of being freed before the build returns. It must outlive the build.
  RecordRelease* release_records = nullptr;
};

// The working-tree build behind `vantrel build` and the Python `build`: the source tree's code graph, or
// the build's error text. The parse runs on a parser pool the build starts for itself and joins at its end.
std::expected<tessel::graph::engine::Graph, std::string> build_working_tree(const TreeBuildRequest& request);

}  // namespace vantrel::ingest
