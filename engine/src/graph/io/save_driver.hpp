#pragma once

#include <expected>
#include <filesystem>
#include <ostream>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/file_writer.hpp"

// The graph's save operation: take the path's writer lock, prepare the graph, write it.
namespace tessel::graph::io {

struct GraphSaveError {
  enum class Kind { Io, Refused };
  Kind kind = Kind::Io;
  std::string message;
};

// The writer identity of this build in the graph's version record: the older of the stored oldest writer
// and this build, this build's version and format revision.
void stamp_writer_versions(dir_graph::SharedGraph& graph);

// Stamps the writer versions, then moves row-form properties into column stores when the stores do not
// hold one row per node, or else spills the stores over the graph's column memory budget.
void prepare_portable_save(dir_graph::SharedGraph& graph);

// Before a save replaces the graph file at `path`, judges the log beside it: a log without an intact frame is
// left alone; one holding commits past the file's checkpoint is refused, since the new file would strand them;
// otherwise it is repaired by the writer's open and cut back to its bare header. Notices of the repair go to
// `diagnostics`.
std::expected<void, GraphSaveError> prepare_save_destination_wal(const std::filesystem::path& path,
                                                                 std::ostream& diagnostics);

// The save without the lock probe. A disk-mode graph is a directory, published by its own save, not here.
std::expected<void, GraphSaveError> save_graph_to_path(dir_graph::SharedGraph& graph, const std::filesystem::path& path,
                                                       const FileWriteOptions& options = {});

// The public save: refused with the holder's text while another live process holds the path's writer lock,
// and with the operating system's error when the lock cannot be taken; otherwise it holds the lock (unless
// this process already does) until the file is in place, and removes temporary files of dead writers.
std::expected<void, GraphSaveError> save_graph_locked(dir_graph::SharedGraph& graph, const std::filesystem::path& path,
                                                      const FileWriteOptions& options = {});

}  // namespace tessel::graph::io
