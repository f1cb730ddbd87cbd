#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/section_codec.hpp"

// Writes a prepared graph as one portable file: every section encoded in memory first, then head, metadata
// and sections into a temporary sibling that is synced, renamed over the target and followed by a sync of
// the directory. The target path holds its previous file or the complete new one, never a part.
namespace tessel::graph::io {

struct FileWriteOptions {
  // Sections are encoded and compressed on up to this many threads; the file's bytes are the same for every
  // count. One by default: on a machine whose cores are busy with other work a save on every core was
  // measured slower than one beside the topology's own thread, the largest section's packing being serial.
  unsigned threads = 1;
  // Called after each step of the write ("created", "head", "metadata", "sections", "synced", "renamed",
  // "directory synced"); crash tests stop the process there.
  std::function<void(std::string_view step)> on_step;
  // Permission bits the new file is created with, before the umask; the rename keeps them. A file handed
  // to one reader through a shared temporary directory asks for 0600.
  unsigned create_mode = 0666;
  // Sees every byte of the new file once, in file order, right after it is written: a caller that records
  // a digest of the file takes it here instead of reading the file back.
  std::function<void(std::span<const std::uint8_t> bytes)> on_written;
};

// The final component of `path` ("graph.tsl" when it has none) followed by ".tmp.".
std::string temp_file_name_for(const std::filesystem::path& path);

// Every property key of every column store must have a name in the graph's interner.
std::expected<void, IoError> verify_column_keys_interned(const dir_graph::DirGraph& graph);

std::expected<void, IoError> write_graph_file(const dir_graph::DirGraph& graph, const std::filesystem::path& path,
                                              const FileWriteOptions& options = {});

// Replaces the file at `path` with `bytes` the way a graph file is written: a new temporary sibling created
// exclusively (never through a link planted at its name), synced, renamed over `path`, then the directory
// synced. Whatever stood at `path`, a symbolic link or a pipe included, is replaced and never written through
// or opened. Temporary siblings that dead processes left at `path` (a write killed before its rename) are
// removed first, as a save removes its own. Small files that others read (sidecars, installed documents) use it.
std::expected<void, IoError> replace_file_contents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                                   unsigned create_mode = 0666);

// fsync of a directory ("." for an empty path), retried while interrupted; file systems that cannot sync a
// directory ("unsupported", "invalid input") count as success.
std::expected<void, IoError> sync_directory(const std::filesystem::path& dir);

}  // namespace tessel::graph::io
