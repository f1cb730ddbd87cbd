#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "graph/engine/graphs.hpp"

// The storage a front end asks a graph to live in: in memory, or as a disk-mode directory whose generations
// are published in place. A graph file loads in memory; a directory is a disk-mode graph.
namespace tessel::graph::engine {

enum class StorageMode : std::uint8_t { memory, mapped, disk };

// "memory" (also "default"), "mapped" or "disk", compared exactly; any other word fails with "Unknown storage
// mode '<word>'. Expected 'memory', 'mapped', or 'disk'.".
std::expected<StorageMode, std::string> parse_storage_mode(std::string_view word);

// Opens the graph at `path` (a graph file, or a disk-mode directory) in `mode`. A graph cannot change between
// a file and a directory: a file asked for in disk mode, and a directory asked for in memory, are refused.
// A disk-mode graph takes `record_budget` (see `set_record_budget`) before the open reads any record.
std::expected<Graph, std::string> open_graph_in_mode(const std::filesystem::path& path, StorageMode mode,
                                                     std::optional<std::size_t> record_budget = std::nullopt);

// A graph in mapped mode (opened from a file saved in it, or asked for) gets its column stores written once into
// column files of a private working directory and read from their mappings from then on; any other graph is
// left as it is. Texts: those of `io::map_column_stores_to_files`.
std::expected<void, std::string> place_mapped_columns(Graph& graph);

// A new empty graph for `path`, where nothing stands yet. In memory it is written at its first save; in disk
// mode the directory is made at once with its first generation, so it opens as a graph from then on. A path
// that is a symbolic link (even a dangling one) or already holds anything is refused, naming the path.
std::expected<Graph, std::string> create_graph_in_mode(const std::filesystem::path& path, StorageMode mode);

// Opens a disk-mode directory (asked for in `mode`, or in no mode at all); a directory asked for in memory or
// mapped storage is refused: it cannot become a portable graph. Texts: that refusal and those of the disk
// directory load ("Directory does not contain a valid disk graph (missing disk_graph_meta.json)", ...).
std::expected<Graph, std::string> open_disk_directory(const std::filesystem::path& path,
                                                      std::optional<StorageMode> mode,
                                                      std::optional<std::size_t> record_budget = std::nullopt);

// Publishes a disk-mode graph as the next generation of its directory, which `path` must name: "a disk-mode
// graph is saved into its own directory '<root>', not to '<path>'", and the disk save's texts.
std::expected<void, std::string> save_disk_graph(Graph& graph, const std::filesystem::path& path,
                                                 const std::function<void(std::string_view warning)>& on_warning = {});

// How many node records, and as many edge records, a disk-mode graph's reads keep made: the records read
// beyond it are let go once no reader holds them and read again from the graph's files when asked for; 0
// keeps every record read. Set once, right after the graph is created (an open takes it before its own
// reads); a graph in memory holds every record whatever is set.
void set_record_budget(Graph& graph, std::size_t records);

// Whether the graph's directory is its store (a disk-mode graph): it saves by publishing a new generation in
// that directory and nowhere else.
bool graph_directory_is_store(const dir_graph::DirGraph& graph);
// Whether the graph keeps files open that it owns (a disk-mode directory, or a mapped graph's column files in
// a working directory that goes when the graph is freed): its holder frees it before the process ends.
bool graph_holds_files(const dir_graph::DirGraph& graph);

// A name a graph's own files take beside it: its path followed by `suffix`, holding `what` ("the write-ahead
// log", "the writer lock", "the writer lock's owner record").
struct SidecarName {
  std::string_view suffix;
  std::string_view what;
};
// The sidecar name `file_name` (a last path component) ends in, if any. A graph saved under such a name stands
// where another graph's log or lock belongs: that graph's next open reads it as its log and refuses it, and a
// save there replaces the lock file its writer holds, letting a second writer in.
std::optional<SidecarName> graph_sidecar_name(std::string_view file_name);

}  // namespace tessel::graph::engine
