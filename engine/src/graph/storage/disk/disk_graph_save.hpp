#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/generation_publish.hpp"
#include "graph/storage/disk/generation_rebind.hpp"
#include "graph/storage/disk/segment_manifest.hpp"
#include "graph/storage/disk/writer_lock.hpp"

// Saving a disk graph whole. The graph is written into a fresh staging directory of its root (its arrays
// as the single segment "seg_000", its segment manifest and its metadata record), the container's own
// files are added beside them, and the stage is published as the root's next generation; the graph then
// reads that generation. Nothing a published generation holds is written, so a save that fails or is
// killed at any step leaves the root at the generation published last.
namespace tessel::graph::storage::disk {

// The summary of the whole graph as the one segment "seg_000": every node slot index, the live edges and
// their connection types, the live nodes per node type.
SegmentSummary disk_full_segment_summary(const DiskTopology& topology);

// Writes the whole graph into a graph directory: "seg_000" with the arrays (created exclusively, never
// over existing files), then "seg_manifest.json" with the one summary and "disk_graph_meta.json", which
// records every node as sealed. On success the graph lists that one segment and its sealed bound is its
// node count; on failure the graph is as it was and the files already written stay.
std::expected<void, IoError> disk_graph_save(DiskTopology& topology, const std::filesystem::path& graph_dir);

// Writes into a graph directory the segments of the graph directory the graph was read from (shared, not
// copied) and one new segment with what was added since the last seal, the manifest with its summary
// appended and the metadata. Only for a graph `disk_graph_can_seal` accepts. On success the graph lists the
// new segment and its sealed bound is its node slot count; on failure the graph is as it was.
std::expected<void, IoError> disk_graph_seal(DiskTopology& topology, const std::filesystem::path& previous_dir,
                                             const std::filesystem::path& graph_dir);

// Writes the container's files ("metadata.json" among them) into the staging directory beside the graph's.
using DiskCompletionWriter = std::function<std::expected<void, std::string>(const std::filesystem::path& stage_dir)>;

// Points what the graph serves beside its topology (column stores, indexes) at the generation the save has
// just published and the graph now reads. It runs before superseded generations are pruned, so that one
// it lets go of can go at once; it cannot fail the save, which is published already.
using DiskRebaseStep = std::function<void(const std::filesystem::path& generation_dir)>;

// Whether a save of the graph now seals (writes only what was added, beside the segments of the generation
// it reads) rather than writing it whole.
bool disk_graph_save_seals(const DiskTopology& topology, const DiskGenerationBinding& binding);

// The steps a save reports before those of the publish (kPublishSteps), in order.
inline constexpr std::string_view kSaveSteps[] = {"stage_created", "graph_written", "completion_written"};

// Saves the graph as the next generation of its root and rebinds it there: sealed when only additions
// were made since the generation it reads, whole otherwise. The save takes the root's
// writer lock when the graph does not hold it and keeps it from letting go until the generation is
// published. Texts:
//   "Failed to save disk graph at '<root>': <detail>" when the lock cannot be taken;
//   "Failed to publish a generation for disk graph at '<root>': <step>: <detail>" with the step "begin"
//     or "publish";
//   "DiskGraph save failed: <detail>" when the graph's own files cannot be written;
//   the completion writer's own message when it fails.
// A published generation is a save done, even when it does not open afterwards: the save then warns on
// standard error ("warning: the save was published as '<directory>', but reading it back failed
// (<detail>); ..."), the graph goes on reading the generation it read before and lets its writer lock go
// as after any save, `rebase` does not run and nothing is pruned.
// `rebase`, when given, runs once the topology reads the published generation (timing stage
// "save_rebase").
std::expected<std::filesystem::path, std::string> disk_graph_save_generation(DiskTopology& topology,
                                                                             DiskGenerationBinding& binding,
                                                                             DiskWriteState& write_state,
                                                                             const DiskCompletionWriter& completion,
                                                                             const PublishStepObserver& observer = {},
                                                                             const DiskRebaseStep& rebase = {});

}  // namespace tessel::graph::storage::disk
