#include "graph/storage/disk/disk_graph_save.hpp"

#include <iostream>
#include <mutex>
#include <system_error>
#include <utility>

#include "graph/storage/disk/written_array_identities.hpp"
#include "graph/storage/disk/generation_publish.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "graph/storage/mapped/mapped_file.hpp"
#include "graph/storage/timing/load_timer.hpp"

namespace tessel::graph::storage::disk {
namespace {

std::string save_failed(const std::filesystem::path& root, const std::string& detail) {
  return "Failed to save disk graph at '" + root.string() + "': " + detail;
}

std::string save_publish_failed(const std::filesystem::path& root, std::string_view step, const std::string& detail) {
  return "Failed to publish a generation for disk graph at '" + root.string() + "': " + std::string(step) + ": " + detail;
}

void report_save_step(const PublishStepObserver& observer, std::string_view step) {
  if (observer) observer(step);
}

// The staging directory of a save that did not publish it (an error, or an allocation refused while it was
// written) goes with the save: its files are as large as the graph, and the next writer would only find it
// at its own save.
class StageRemoval {
 public:
  explicit StageRemoval(std::filesystem::path stage_dir) : stage_dir_(std::move(stage_dir)) {}
  StageRemoval(const StageRemoval&) = delete;
  StageRemoval& operator=(const StageRemoval&) = delete;
  ~StageRemoval() {
    if (stage_dir_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(stage_dir_, ignored);
  }
  // The stage became a generation (or the publish renamed it): nothing is left to remove.
  void release() noexcept { stage_dir_.clear(); }

 private:
  std::filesystem::path stage_dir_;
};

// A topology exactly as its arrays were written: no overlay, no pending table, no tombstone. Its files
// can be written as they are, which takes no memory in proportion to the graph.
bool written_as_mapped(const DiskTopology& topology) {
  return topology.appended_nodes.empty() && topology.appended_edges.empty() && topology.changed_node_slots.empty() &&
         topology.removed_edges.empty() && topology.overflow_out.empty() && topology.overflow_in.empty() &&
         topology.pending_edges.len() == 0 && topology.csr_sorted_by_type && !topology.has_tombstones &&
         topology.next_edge_idx == topology.edge_endpoints.len();
}

// A published generation's files are never written again, so an array that is still exactly the file it
// was mapped from is shared with the new generation rather than written out once more.
template <class T>
std::expected<void, IoError> copy_array(const MmapOrVec<T>& array, const std::filesystem::path& path) {
  auto linked = array.link_backing_file(path);
  if (!linked) return std::unexpected(mapped::io_error_with_context("linking", path, linked.error()));
  if (*linked) return {};
  const auto values = array.as_span();
  auto written = mapped::write_new_file(path, reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes());
  if (!written) return std::unexpected(mapped::io_error_with_context("writing", path, written.error()));
  return {};
}

// Writes the arrays of a clean topology into "seg_000" of a graph directory, created exclusively, and
// the record of their lengths.
std::expected<DiskGraphMeta, IoError> copy_topology(const DiskTopology& topology, const std::filesystem::path& graph_dir) {
  const auto data_dir = graph_dir / "seg_000";
  std::error_code code;
  std::filesystem::create_directories(data_dir, code);
  if (code) return std::unexpected(mapped::io_error_with_context("creating", data_dir, IoError::from_errno(code.value())));
  for (auto copied : {copy_array(topology.node_slots, data_dir / kNodeSlotsFile),
                      copy_array(topology.edge_endpoints, data_dir / kEdgeEndpointsFile),
                      copy_array(topology.out_offsets, data_dir / kOutOffsetsFile),
                      copy_array(topology.out_edges, data_dir / kOutEdgesFile),
                      copy_array(topology.in_offsets, data_dir / kInOffsetsFile),
                      copy_array(topology.in_edges, data_dir / kInEdgesFile)}) {
    if (!copied) return std::unexpected(copied.error());
  }
  auto meta = written_topology_meta(topology,
                                    {topology.node_slots.len(), topology.edge_endpoints.len(), topology.out_offsets.len(),
                                     topology.out_edges.len(), topology.in_offsets.len(), topology.in_edges.len()},
                                    topology.edge_count);
  record_array_checksum(meta, kNodeSlotsFile, topology.node_slots.as_span());
  record_array_checksum(meta, kEdgeEndpointsFile, topology.edge_endpoints.as_span());
  record_array_checksum(meta, kOutOffsetsFile, topology.out_offsets.as_span());
  record_array_checksum(meta, kOutEdgesFile, topology.out_edges.as_span());
  record_array_checksum(meta, kInOffsetsFile, topology.in_offsets.as_span());
  record_array_checksum(meta, kInEdgesFile, topology.in_edges.as_span());
  if (auto written = write_disk_graph_meta(meta, graph_dir); !written) {
    return std::unexpected(mapped::io_error_with_context("writing", graph_dir / kDiskMetaFileName, written.error()));
  }
  return meta;
}

}  // namespace

SegmentSummary disk_full_segment_summary(const DiskTopology& topology) {
  SegmentSummary summary;
  summary.segment_id = 0;
  summary.node_id_lo = 0;
  // The end of the node indices the segment holds: with freed slots it lies past the live node count.
  summary.node_id_hi = static_cast<std::uint32_t>(topology.node_slot_count());
  summary.edge_count = topology.edge_count;
  // Slot by slot rather than through the edge and node lists, so the summary of a large graph takes no
  // memory in proportion to it.
  for (std::uint64_t edge = 0; edge < topology.edge_slot_count(); ++edge) {
    const auto ends = topology.endpoints(static_cast<std::uint32_t>(edge));
    if (ends.source != kNoIndex) summary.conn_types.insert(ends.connection_type);
  }
  for (std::uint64_t node = 0; node < topology.node_slot_count(); ++node) {
    const auto slot = topology.node_slot(static_cast<std::uint32_t>(node));
    if (slot.live()) ++summary.node_type_counts[slot.node_type];
  }
  return summary;
}

std::expected<void, IoError> disk_graph_save(DiskTopology& topology, const std::filesystem::path& graph_dir) {
  timing::LoadTimer stages = timing::load_timer_start();
  auto summary = disk_full_segment_summary(topology);
  // The record states what the files hold: every node the save writes is sealed in them.
  const auto previous_bound = topology.sealed_nodes_bound;
  topology.sealed_nodes_bound = static_cast<std::uint32_t>(topology.node_count);
  std::vector<SegmentSummary> segments{std::move(summary)};
  // A clean graph keeps its arrays as they are; a changed one is written afresh from its live edges.
  auto written = written_as_mapped(topology) ? copy_topology(topology, graph_dir) : write_topology(topology, graph_dir);
  if (written) {
    timing::load_timer_mark("save_csr_files", stages);
    // Kept in the summary too: once a seal adds a segment, the record no longer describes "seg_000" alone,
    // and the summary is what carries its checksums into every later generation.
    segments.front().file_checksums = single_segment_checksums(*written);
    if (auto manifest = write_segment_manifest(segments, graph_dir); !manifest) written = std::unexpected(manifest.error());
  }
  if (!written) {
    topology.sealed_nodes_bound = previous_bound;
    return std::unexpected(written.error());
  }
  topology.segments = std::move(segments);
  return {};
}

std::expected<void, IoError> disk_graph_seal(DiskTopology& topology, const std::filesystem::path& previous_dir,
                                             const std::filesystem::path& graph_dir) {
  // Linking the earlier segments is only right while the graph's base arrays are exactly theirs.
  if (!disk_graph_can_seal(topology)) {
    return std::unexpected(mapped::io_error(IoErrorKind::Other, "the graph cannot be sealed: it has no new node, or "
                                                                "changes other than added nodes and edges"));
  }
  auto summary = write_sealed_segment(topology, previous_dir, graph_dir);
  if (!summary) return std::unexpected(summary.error());
  auto segments = topology.segments;
  // A root whole-saved before summaries carried checksums has them for "seg_000" only in its record, and
  // the record a seal writes describes every segment and holds none: the summary takes over those that
  // still match, so the first segment stays checked in every later generation.
  if (segments.size() == 1 && segments.front().file_checksums.empty()) {
    segments.front().file_checksums = verified_single_segment_checksums(previous_dir);
  }
  segments.push_back(std::move(*summary));
  if (auto manifest = write_segment_manifest(segments, graph_dir); !manifest) return std::unexpected(manifest.error());
  topology.sealed_nodes_bound = segments.back().node_id_hi;
  topology.segments = std::move(segments);
  return {};
}

bool disk_graph_save_seals(const DiskTopology& topology, const DiskGenerationBinding& binding) {
  return disk_graph_can_seal(topology) && !binding.data_dir.empty() &&
         list_segment_dirs(binding.data_dir.parent_path()).size() == topology.segments.size();
}

std::expected<std::filesystem::path, std::string> disk_graph_save_generation(DiskTopology& topology,
                                                                             DiskGenerationBinding& binding,
                                                                             DiskWriteState& write_state,
                                                                             const DiskCompletionWriter& completion,
                                                                             const PublishStepObserver& observer,
                                                                             const DiskRebaseStep& rebase) {
  if (auto prepared = disk_prepare_write(write_state); !prepared) {
    return std::unexpected(save_failed(write_state.root, prepared.error().message));
  }
  // Taken after the lock: a handle whose ownership of its root ended has moved to a root of its own.
  const auto root = write_state.root;
  // Keep the lock: the root stays this writer's until the new generation is published. Released before
  // the rebind, which lets the lock go.
  std::shared_ptr<DiskWriterLock> lock = write_state.writer_lock;
  std::unique_lock publishing(lock->publication_mutex());
  if (lock->descriptor_locked() < 0) return std::unexpected(save_failed(root, "the writer lock was let go"));

  // One line per step when load timing is on, each timed since the one before; a failing step prints none.
  timing::LoadTimer stages = timing::load_timer_start();
  auto staged = stage_next_generation(root);
  if (!staged) return std::unexpected(save_publish_failed(root, "begin", staged.error().message));
  StageRemoval unpublished(staged->stage_dir);
  timing::load_timer_mark("save_begin", stages);
  report_save_step(observer, kSaveSteps[0]);
  // The generation read from must still hold every listed segment (another process may have pruned it);
  // when it does not, the graph is saved whole from what it holds.
  // What the graph reads should the published generation not read back: it then stays on the generation
  // it read, with the overlays that generation lacks, as it was before this save.
  const auto read_segments = topology.segments;
  const auto read_sealed_bound = topology.sealed_nodes_bound;
  const bool seal = disk_graph_save_seals(topology, binding);
  auto saved = seal ? disk_graph_seal(topology, binding.data_dir.parent_path(), staged->stage_dir)
                    : disk_graph_save(topology, staged->stage_dir);
  if (!saved) {
    return std::unexpected("DiskGraph save failed: " + saved.error().message);
  }
  report_save_step(observer, kSaveSteps[1]);
  if (auto completed = completion(staged->stage_dir); !completed) return std::unexpected(completed.error());
  // Last of all, once nothing more is written to the arrays, so that the list states them as published. A
  // sealed generation's list covers the arrays of every segment, those linked from the generation before
  // as well as the new one.
  if (auto listed = record_array_identities(staged->stage_dir); !listed) {
    return std::unexpected("DiskGraph save failed: " + listed.error().message);
  }
  report_save_step(observer, kSaveSteps[2]);
  timing::load_timer_mark("save_snapshot_total", stages);
  // From the publish on, the stage is the publish's to keep or leave: once renamed it is a generation.
  unpublished.release();
  auto published = disk_generation_publish(std::move(*staged), observer);
  if (!published) return std::unexpected(save_publish_failed(root, "publish", published.error().message));
  timing::load_timer_mark("save_publish", stages);
  publishing.unlock();
  lock.reset();

  if (auto rebound = disk_graph_bootstrap(topology, binding, write_state, root, *published); !rebound) {
    // The root is at the new generation already, so the save happened: reported as failed, the writer would
    // find its own publish as a change by someone else and refuse every later save. The graph keeps serving
    // what it held; its next save writes the same content again from the generation it reads. Nothing is
    // pruned, the generation it reads among them. The lock goes as after any save: a copy of this graph
    // (the next write makes one) takes its own, which one still held here would refuse for good.
    topology.segments = read_segments;
    topology.sealed_nodes_bound = read_sealed_bound;
    write_state.writer_lock.reset();
    std::cerr << "warning: the save was published as '" << published->string()
              << "', but reading it back failed (" << rebound.error().message
              << "); this graph goes on serving what it held, and its next save writes it again\n";
    return *published;
  }
  timing::load_timer_mark("save_finish_generation", stages);
  if (rebase) {
    rebase(*published);
    timing::load_timer_mark("save_rebase", stages);
  }
  // Superseded generations beyond the kept count go, except those a graph of this process still reads; what
  // the prune cannot remove stays for a later save and never fails this one.
  (void)prune_generations(root, generations_to_keep());
  timing::load_timer_mark("save_prune_generations", stages);
  return *published;
}

}  // namespace tessel::graph::storage::disk
