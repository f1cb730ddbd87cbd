#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/disk/generation_layout.hpp"

// Writing a generation and moving "CURRENT" onto it. A save writes a complete graph directory into a
// staging directory without flushing; publishing makes it durable, renames it to its generation name and
// only then replaces "CURRENT", so a crash at any point leaves the root readable at the last published
// generation.
namespace tessel::graph::storage::disk {

struct StagedGeneration {
  std::filesystem::path root;
  std::filesystem::path generations_dir;
  std::filesystem::path stage_dir;       // root/generations/.stage-<pid>-<nanoseconds>
  std::filesystem::path generation_dir;  // root/generations/gen_<20 digits>
  std::string name;
  std::optional<std::filesystem::path> previous;  // absent in the flat layout
};

// Creates the root and its "generations" directory, deletes staging directories left by earlier writers,
// numbers the next generation past every number in use and creates its empty staging directory.
std::expected<StagedGeneration, IoError> stage_next_generation(const std::filesystem::path& root);

// Called after each step of a publish with the step's name; tests stop a writer there.
using PublishStepObserver = std::function<void(std::string_view step)>;

// The steps a publish reports, in order.
inline constexpr std::string_view kPublishSteps[] = {
    "stage_checked",     "files_synced",      "directories_synced", "stage_renamed",  "generations_synced",
    "pointer_created",   "pointer_written",   "pointer_replaced",   "root_synced",
};

// Publishes a complete stage ("metadata.json" and "disk_graph_meta.json" present) and answers its generation
// directory. The caller holds the root's writer lock.
std::expected<std::filesystem::path, IoError> disk_generation_publish(StagedGeneration staged,
                                                                      const PublishStepObserver& observer = {});

// How many superseded generations to keep, from the text of TESSEL_KEEP_GENERATIONS (absent: the variable
// is unset); no count means keep every one.
std::optional<std::uint64_t> generations_to_keep_from(std::optional<std::string_view> setting);
std::optional<std::uint64_t> generations_to_keep();

struct PruneReport {
  std::vector<std::uint64_t> removed;
  std::vector<std::uint64_t> pinned;
  std::vector<std::uint64_t> failed;
};

// Deletes generations older than the current one beyond the newest `keep`, except those a graph of this
// process still reads. Never fails: a problem only shortens the report.
PruneReport prune_generations(const std::filesystem::path& root, std::optional<std::uint64_t> keep);

// The canonical absolute form of a path, or the path itself when it cannot be resolved.
std::filesystem::path canonicalize_or_self(const std::filesystem::path& path);

// Holds one pin on a generation directory: while it lives, pruning in this process leaves that directory.
// Pins are counted per canonical path in one registry per process, because pruning must see the
// generations of every open graph of the process, whichever engine object opened it.
class GenerationPin {
 public:
  explicit GenerationPin(std::filesystem::path canonical);
  GenerationPin(const GenerationPin&) = delete;
  GenerationPin& operator=(const GenerationPin&) = delete;
  ~GenerationPin();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Pins the generation directory that holds `path`; none when `path` lies in no generation.
std::shared_ptr<GenerationPin> generation_pin_acquire(const std::filesystem::path& path);

}  // namespace tessel::graph::storage::disk
