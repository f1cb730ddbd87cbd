#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel::graph::dir_graph {
class DirGraph;
}

// What a front end does with whole graphs and the files beside them: open a saved graph, save one, ask what
// kinds of nodes it holds, and write the small files that travel with it. Failures come back as the texts
// the user sees.
namespace tessel::graph::engine {

// A graph shared by reference count and copied before a write while others hold it.
using Graph = std::shared_ptr<dir_graph::DirGraph>;

// The command line's load of a saved graph, with the options of the environment; a directory opens as a
// disk-mode graph, with `record_budget` (see `set_record_budget`) set before the open reads any record.
std::expected<Graph, std::string> open_graph(const std::filesystem::path& path,
                                             std::optional<std::size_t> record_budget = std::nullopt);

// The load of a saved graph file with the load options of the environment, its columns left where the load put
// them (`open_graph` places a mapped-mode graph's columns in files after it).
std::expected<Graph, std::string> load_graph_file(const std::filesystem::path& path);

// Refuses a graph read from `path` alone while the write-ahead log beside it holds commits newer than the
// graph's checkpoint: nothing here replays them, and a later save would strand them. A log that ends in
// damage has its recovery notice written to `diagnostics`.
std::expected<void, std::string> refuse_unreplayed_log(const dir_graph::DirGraph& graph, const std::filesystem::path& path,
                                                       std::ostream& diagnostics);

struct SaveOptions {
  // Permission bits the new file is created with, before the umask. A file handed to one reader through a
  // shared temporary directory asks for 0600.
  unsigned create_mode = 0666;
  // Sees every byte of the new file once, in file order, as it is written.
  std::function<void(std::span<const std::uint8_t> bytes)> on_written;
  // Threads that encode and compress the sections (the file's bytes are the same for every count). One by
  // default, beside the topology's: a save among other busy work is no faster on every core. A caller whose
  // process has the machine to itself at that moment, as a build has once its parse is done, asks for more.
  unsigned threads = 1;
  // Told what a save that succeeded could not do after it: a disk graph whose published generation this process
  // could not read back goes on serving what it held (the text, without the path, for whoever answers the
  // caller; standard error has the reason).
  std::function<void(std::string_view warning)> on_warning;
};

// The threads a load decodes sections with: the available parallelism, at most 8.
unsigned section_save_threads();

// Saves `graph` to `path` under the graph's writer lock, replacing what stood there.
std::expected<void, std::string> save_graph(Graph& graph, const std::filesystem::path& path,
                                            const SaveOptions& options = {});

// Whether `graph` holds at least one node of `type`.
bool has_node_of_type(const dir_graph::DirGraph& graph, std::string_view type);
// Whether nodes of `type` have been recorded with a property named `property`.
bool has_recorded_property(const dir_graph::DirGraph& graph, std::string_view type, std::string_view property);

// The source tree a saved graph records it was built from, when it records one.
std::optional<std::string> recorded_source_root(const dir_graph::DirGraph& graph);

// Sets the instructions a graph carries for its readers (copying the graph first if others hold it).
void set_graph_instructions(Graph& graph, std::string_view text);

// Whether the first four bytes of a file are those of a saved graph of any container version.
bool starts_like_graph_file(std::span<const std::uint8_t, 4> head);

// Writes `bytes` to `path` as a new file renamed into place, as saves do: whatever stood at `path` is
// replaced, never written through.
std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes);

}  // namespace tessel::graph::engine
