#include "graph/io/section_codec.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/file/disk_dir_graph.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "codec/json/json_reader.hpp"
#include "codec/json/record_reader.hpp"
#include "codec/json/sealed_object.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/dir_graph/columnarize.hpp"
#include "graph/dir_graph/dead_rows.hpp"
#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/embedding_upkeep.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/persisted_equality.hpp"
#include "graph/dir_graph/persisted_global.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/io/file/column_sidecars.hpp"
#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/disk_column_load.hpp"
#include "graph/io/file/disk_index_load.hpp"
#include "graph/io/file/generation_remap.hpp"
#include "graph/io/file/id_index_file_write.hpp"
#include "graph/io/file/interner_sidecar.hpp"
#include "graph/io/file/mapped_columns.hpp"
#include "graph/io/file/optional_sidecars_load.hpp"
#include "graph/io/file/optional_sidecars_write.hpp"
#include "graph/io/file/property_index_bundles.hpp"
#include "graph/io/file/type_connectivity_sidecar.hpp"
#include "graph/io/file/type_index_file_write.hpp"
#include "graph/io/file/type_metadata_sidecars.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/file/unified_columns.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/disk_graph_save.hpp"
#include "graph/storage/disk/generation_rebind.hpp"
#include "graph/storage/disk/hot_regions.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/disk_graph_compaction.hpp"
#include "graph/storage/disk_graph_key_checks.hpp"
#include "graph/storage/disk_graph_open.hpp"
#include "graph/storage/timing/load_timer.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped_files_check.hpp"

namespace tessel::graph::io {

using storage::timing::LoadTimer;
using storage::timing::load_timer_mark;
using storage::timing::load_timer_report;
using storage::timing::load_timer_start;

namespace {

// Names as generations wrote them before the framed sidecar; read only where that is absent.
inline constexpr const char* kInternerJson = "interner.json";
inline constexpr const char* kDiskGraphMetaJson = "disk_graph_meta.json";
// The container's own documents are small; anything near this was not written by this program.
constexpr std::uint64_t kDocumentLimit = std::uint64_t{1} << 30;

std::expected<void, std::string> write_document(const std::filesystem::path& path, std::string_view text) {
  if (auto written = storage::disk::replace_file_through_sibling(path, text); !written) {
    return std::unexpected("Failed to write '" + path.string() + "': " + written.error().message);
  }
  return {};
}

// Whether every live node keeps its data in a row of its type's store (rows of removed nodes may stay). A
// record not made yet is asked of its slot, which it would be made from, so the question makes no records.
bool all_nodes_in_rows(const storage::DiskGraph& disk) {
  for (std::uint32_t node = 0; node < disk.topology.node_slot_count(); ++node) {
    if (!disk.node_live(node) || node >= disk.nodes.size()) continue;
    if (const storage::NodeRecord* record = disk.nodes.built(node)) {
      if (record->column_row() == nullptr || !disk.column_stores.contains(record->node_type)) return false;
    } else if (!disk.node_rows_from_slots ||
               !disk.column_stores.contains(storage::InternedKey{disk.topology.node_slot(node).node_type})) {
      return false;
    }
  }
  return true;
}

// Moves every live node into a column row of its type and points the topology at those rows, so that the
// slots written with the topology name where each node's properties lie.
std::expected<void, std::string> place_nodes_in_rows(dir_graph::DirGraph& graph) {
  if (!all_nodes_in_rows(*graph_backend(graph).disk())) dir_graph::columnarize_nodes(graph);
  // A node left outside the rows (its type has no schema) would come back without its data.
  if (!all_nodes_in_rows(*graph_backend(graph).disk())) {
    return std::unexpected(std::string("DiskGraph save failed: a node keeps its properties outside the column stores"));
  }
  storage::DiskGraph* disk = graph_backend_for_write(graph).disk_for_write();
  // A record not made yet would be made at its slot's row, so only the records made can point elsewhere.
  for (std::uint32_t node = 0; node < disk->topology.node_slot_count(); ++node) {
    if (!disk->node_live(node)) continue;
    if (const storage::NodeRecord* record = disk->nodes.built(node)) {
      if (const storage::ColumnRow* row = record->column_row()) disk->topology.set_node_row(node, row->row);
    }
  }
  return {};
}

// A whole save of a graph holding edges added since its CSR arrays were built renumbers its edges densely
// first, so the written arrays keep no removed slots; a save that seals the additions as a segment of their
// own, beside the published ones, keeps every number as it is. Everything that names an edge by number
// beside the storage (the relationship vectors, the relationships awaiting the ontology's checks, the edge
// caches) follows. A failure before the graph's edges are renumbered leaves the graph as it was.
std::expected<void, std::string> compact_edges(dir_graph::DirGraph& graph) {
  const storage::DiskGraph& disk = *graph_backend(graph).disk();
  if (storage::disk::overflow_edge_count(disk.topology) == 0 ||
      storage::disk::disk_graph_save_seals(disk.topology, disk.binding)) {
    return {};
  }
  // Checked first: a store found broken once the edges were renumbered could no longer be put right.
  if (const embeddings::EmbeddingStores* stores = graph_embedding_stores(graph)) {
    for (const auto& [key, store] : stores->relationships) {
      if (auto broken = store.validate()) return std::unexpected("internal error: " + *broken);
    }
  }
  auto renumbered = storage::disk_graph_compact_edges(*graph_backend_for_write(graph).disk_for_write());
  if (!renumbered) return std::unexpected("disk compaction failed: " + renumbered.error());
  dir_graph::invalidate_edge_caches(graph);
  return dir_graph::renumber_relationships(graph, renumbered->new_slot);
}

std::expected<void, std::string> write_columns(const std::filesystem::path& stage, const dir_graph::DirGraph& graph,
                                               LoadTimer& stages) {
  const std::map<std::string, PreparedColumnStore, std::less<>> prepared = prepared_column_stores(graph);
  // A save that seals new nodes into a segment of their own shares the published segments' files with the
  // new generation, the column document among them. That document describes the columns as they were and
  // names files the sharing does not bring along, so this save writes its own in its place (the published
  // generation keeps its copy: only the stage's name goes).
  if (const auto carried = columns_meta_file_name(stage)) {
    std::error_code code;
    std::filesystem::remove(*carried, code);
    if (code) return std::unexpected("Failed to write column metadata: " + code.message());
  }
  load_timer_mark("save_columns_prepare", stages);
  // The generation the graph reads holds the files of the types unchanged since.
  std::optional<std::filesystem::path> previous;
  if (const storage::DiskGraph* disk = graph_backend(graph).disk(); disk != nullptr && !disk->binding.data_dir.empty()) {
    previous = disk->binding.data_dir.parent_path();
  }
  auto written = write_unified_columns(stage, prepared, graph_interner(graph), previous);
  if (!written) return std::unexpected(std::move(written.error()));
  load_timer_mark("save_columns_files", stages);
  // A type the column file cannot hold goes to a sidecar of its own.
  for (const auto& [name, entry] : prepared) {
    if (written->envelope.files.contains(name) || entry.store->total_rows() == 0) continue;
    auto sidecar = write_column_sidecar(stage, name, *entry.store, graph_interner(graph));
    if (!sidecar) return std::unexpected(std::move(sidecar.error()));
    written->envelope.sidecars.emplace(name, std::move(*sidecar));
    written->write_metadata = true;
  }
  if (written->write_metadata) {
    std::error_code code;
    std::filesystem::create_directories(written->segment_dir, code);
    if (code) return std::unexpected("Failed to write column metadata: " + code.message());
    if (auto document = write_columns_meta_file(written->segment_dir, written->envelope); !document) {
      return std::unexpected("Failed to write column metadata: " + document.error().message);
    }
  }
  load_timer_mark("save_column_sidecars", stages);
  return {};
}

// The container's files in the order of their timing stages, "metadata.json" last.
std::expected<void, std::string> write_container_files(const std::filesystem::path& stage,
                                                       const dir_graph::DirGraph& graph) {
  LoadTimer stages = load_timer_start();
  if (const auto* metadata = graph_node_type_metadata(graph)) {
    if (auto written = write_node_type_metadata_sidecar(stage, *metadata); !written) return written;
  }
  if (const auto* metadata = graph_connection_type_metadata(graph)) {
    if (auto written = write_connection_type_metadata_sidecar(stage, *metadata); !written) {
      return written;
    }
  }
  load_timer_mark("save_type_metadata", stages);
  // The type metadata lives in its own sidecars; the record carries both maps empty.
  metadata::FileMetadata built = metadata::build_file_metadata(graph, 3);
  built.node_type_metadata.clear();
  built.connection_type_metadata.clear();
  // The type connectivity, when known, lives in its own sidecar too.
  built.type_connectivity.reset();
  auto record = metadata::write_file_metadata_json_compact(built);
  if (!record) return std::unexpected("Failed to write '" + (stage / "metadata.json").string() + "': " + record.error().message);
  if (auto written = write_type_connectivity_sidecar(stage, graph); !written) return written;
  if (auto written = write_interner_sidecar(stage, graph_interner(graph)); !written) return written;
  load_timer_mark("save_interner_and_metadata", stages);
  if (auto columns = write_columns(stage, graph, stages); !columns) return columns;
  if (auto written = write_property_index_bundles(stage, graph); !written) return written;
  if (auto written = write_global_index_bundles(stage, graph); !written) return written;
  load_timer_mark("save_copy_persisted_indexes", stages);
  if (auto written = write_type_index_file(stage, graph); !written) return written;
  load_timer_mark("save_type_indices", stages);
  if (auto written = write_id_index_file(stage, graph); !written) return written;
  load_timer_mark("save_id_indices", stages);
  // The secondary labels, embeddings and time series, each only when the graph holds them.
  auto optional = write_optional_sidecars(stage, graph);
  if (!optional) return std::unexpected(std::move(optional.error()));
  if (auto recorded = record_relationship_embeddings(stage, optional->relationship_embeddings); !recorded) return recorded;
  // Last: its presence marks the stage complete, so a stage cut short anywhere before is never published.
  // Sealed here rather than by the record's writer, which the single-file format shares.
  return write_document(stage / "metadata.json", codec::json::seal_json_object(*record, codec::json::SealLayout::Compact));
}

std::expected<std::string, IoError> read_document(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected(storage::mapped::io_error_with_context("reading", path, IoError::from_errno(errno)));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(invalid_data("reading '" + path.string() + "': not a regular file"));
  auto text = storage::disk::read_bounded_file(path, kDocumentLimit, "'" + path.string() + "' is larger than 1 GiB");
  if (!text) return std::unexpected(storage::mapped::io_error_with_context("reading", path, text.error()));
  return text;
}

// The decompressed content of a sidecar of the generation.
std::expected<DecompressedSection, IoError> read_sidecar_content(const std::filesystem::path& path) {
  auto bytes = read_document(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto content = decompress_section(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!content) return std::unexpected(storage::mapped::io_error_with_context("reading", path, content.error()));
  return content;
}

// Replaces `target` with the map a present type metadata sidecar holds; one whose head is not its own is
// passed over and `target` stays.
template <typename Map, typename Read>
std::expected<void, IoError> read_type_metadata_sidecar(const std::filesystem::path& path, Read read, Map& target) {
  if (!column_path_present(path)) return {};
  auto content = read_sidecar_content(path);
  if (!content) return std::unexpected(content.error());
  auto types = read(std::span<const std::uint8_t>(content->bytes));
  if (!types) return std::unexpected(storage::mapped::io_error_with_context("reading", path, types.error()));
  if (*types) target = std::move(**types);
  return {};
}

// The type metadata of the record's sidecars in place of the record's own.
std::expected<void, IoError> read_type_metadata_sidecars(const std::filesystem::path& generation, metadata::FileMetadata& record) {
  if (auto nodes = read_type_metadata_sidecar(generation / kNodeTypeMetadataFile, read_node_type_metadata_sidecar,
                                              record.node_type_metadata);
      !nodes) {
    return nodes;
  }
  return read_type_metadata_sidecar(generation / kConnectionTypeMetadataFile, read_connection_type_metadata_sidecar,
                                    record.connection_type_metadata);
}

std::expected<void, IoError> load_metadata_record(const std::filesystem::path& generation, dir_graph::DirGraph& graph) {
  const std::filesystem::path path = generation / "metadata.json";
  if (!column_path_present(path)) return {};
  auto text = read_document(path);
  if (!text) return std::unexpected(text.error());
  auto record = metadata::parse_file_metadata_json(*text);
  if (!record) return std::unexpected(invalid_data(path.string() + " is not valid JSON: " + record.error().text()));
  if (codec::json::json_object_seal(*text) == codec::json::SealState::Broken) {
    return std::unexpected(invalid_data(path.string() + " does not match its checksum"));
  }
  if (record->storage_mode) {
    auto mode = metadata::metadata_storage_mode(*record);
    if (!mode) return std::unexpected(storage::mapped::io_error_with_context("reading", path, mode.error()));
    if (*mode != metadata::StorageMode::Disk) {
      const std::string name = *mode == metadata::StorageMode::Mapped ? "mapped" : "memory";
      return std::unexpected(invalid_data(
          "disk graph metadata records storage mode '" + name +
          "', but this is a disk-graph directory, whose only valid mode is 'disk'. Refusing to load a graph whose "
          "metadata contradicts its own layout \xE2\x80\x94 restore metadata.json from a backup or rebuild the graph."));
    }
  }
  if (auto types = read_type_metadata_sidecars(generation, *record); !types) return types;
  std::ostringstream notices;
  metadata::apply_file_metadata(std::move(*record), graph, false, notices);
  return {};
}

// The names of a generation written before they were framed: a JSON object whose values are the names.
std::expected<void, IoError> load_json_names(const std::filesystem::path& path, dir_graph::DirGraph& graph) {
  auto text = read_document(path);
  if (!text) return std::unexpected(text.error());
  codec::json::JsonReader reader(*text);
  const auto not_json = [&](const codec::json::JsonError& error) {
    return std::unexpected(invalid_data(path.string() + " is not valid JSON: " + error.text()));
  };
  std::vector<std::string> names;
  auto read = codec::json::read_map(reader, [&](std::string_view) -> codec::json::JsonResult<void> {
    auto name = reader.read_string();
    if (!name) return std::unexpected(name.error());
    names.push_back(std::move(*name));
    return {};
  });
  if (!read) return not_json(read.error());
  if (auto end = reader.finish(); !end) return not_json(end.error());
  for (const std::string& name : names) {
    if (auto interned = graph_try_intern(graph, storage::InternedKey::from_name(name), name); !interned) {
      return std::unexpected(IoError::from_collision(interned.error()));
    }
  }
  return {};
}

// The generation's names: the framed sidecar, or the older JSON document only where the sidecar is absent.
std::expected<void, IoError> load_names(const std::filesystem::path& generation, dir_graph::DirGraph& graph) {
  const std::filesystem::path sidecar = generation / kInternerSidecarFile;
  if (!column_path_present(sidecar)) {
    const std::filesystem::path json = generation / kInternerJson;
    if (!column_path_present(json)) return {};
    return load_json_names(json, graph);
  }
  auto content = read_sidecar_content(sidecar);
  if (!content) return std::unexpected(content.error());
  if (auto interned = intern_sidecar_names(*content, graph_interner_for_write(graph)); !interned) {
    return std::unexpected(storage::mapped::io_error_with_context("reading", sidecar, interned.error()));
  }
  return {};
}

// The file the generation's names come from (the sidecar when neither is there: the names are then empty).
std::filesystem::path names_file_of(const std::filesystem::path& generation) {
  const std::filesystem::path json = generation / kInternerJson;
  return !column_path_present(generation / kInternerSidecarFile) && column_path_present(json)
             ? json
             : generation / kInternerSidecarFile;
}

}  // namespace

std::expected<std::filesystem::path, std::string> save_disk_dir_graph(dir_graph::DirGraph& graph) {
  if (graph_backend(graph).disk() == nullptr) return std::unexpected("save_disk requires disk mode");
  // The save reads every record it writes out; the guard holds the arena, which the writer's copy taken
  // below shares, so it covers the records of both.
  const storage::disk::RecordReadGuard reading = storage::storage_read_guard(graph_backend(graph));
  if (auto intact = storage::check_mapped_files_intact(graph_backend(graph)); !intact)
    return std::unexpected(std::move(intact.error().message));
  // The consolidation: each of its phases timed, then the whole of it.
  const LoadTimer total = load_timer_start();
  LoadTimer phases = load_timer_start();
  if (auto compacted = compact_edges(graph); !compacted) return std::unexpected(std::move(compacted.error()));
  load_timer_mark("save_consolidate_compact", phases);
  dir_graph::drop_dead_rows(graph);
  load_timer_mark("save_consolidate_drop_dead_rows", phases);
  // Before the rows are placed, which marks the stores it moves: what changed since the persisted indexes
  // were written is still told apart from what did not. The label-free lookups' indexes of the title and the
  // nid first, then every other stale one.
  if (auto title = dir_graph::ensure_global_index(graph, std::string(dir_graph::kGlobalTitleIndex)); !title)
    return std::unexpected("title index build failed: " + title.error().message);
  load_timer_mark("save_consolidate_title_index", phases);
  if (auto nid = dir_graph::ensure_global_index(graph, std::string(dir_graph::kGlobalNidIndex)); !nid)
    return std::unexpected("nid index build failed: " + nid.error().message);
  load_timer_mark("save_consolidate_nid_index", phases);
  rebuild_stale_persisted_indexes(graph);
  if (auto refreshed = dir_graph::refresh_global_indexes(graph); !refreshed)
    return std::unexpected("property index rebuild failed: " + refreshed.error().message);
  load_timer_mark("save_consolidate_refresh_indexes", phases);
  if (auto placed = place_nodes_in_rows(graph); !placed) return std::unexpected(std::move(placed.error()));
  // The record declares the indexes the graph holds now, so that the open builds every one of them again.
  dir_graph::refresh_index_keys(graph);
  load_timer_report("save_consolidate", total);
  storage::DiskGraph* disk = graph_backend_for_write(graph).disk_for_write();
  // Not when the published generation did not read back: the graph then still serves the indexes of the
  // generation it read, which the next save must rebuild.
  bool rebased = false;
  auto saved = storage::disk_graph_save(*disk, [&](const std::filesystem::path& stage) -> std::expected<void, std::string> {
    if (auto written = write_container_files(stage, graph); !written) return written;
    // The staged files were copied from the graph's mappings: a file cut short under them served zeros, and
    // a generation holding them is never published.
    if (auto intact = storage::check_mapped_files_intact(graph_backend(graph)); !intact)
      return std::unexpected(std::move(intact.error().message));
    return {};
  }, [&](const std::filesystem::path& published) {
    remap_onto_published_generation(graph, published, std::cerr);
    rebased = true;
  });
  // Every persisted index the graph serves was written or shared into the new generation as it is now.
  if (saved && rebased) {
    dir_graph::mark_graph_persisted_indexes_fresh(graph, graph_backend(graph).disk()->index_freshness.changes());
  }
  return saved;
}

std::expected<dir_graph::SharedGraph, IoError> load_disk_graph_dir(const std::filesystem::path& root,
                                                                  std::optional<std::size_t> record_budget) {
  const LoadTimer total = load_timer_start();
  auto current = storage::disk::read_current_generation(root);
  if (!current) {
    return std::unexpected(
        storage::mapped::io_error_with_context("reading", root / storage::disk::kCurrentFileName, current.error()));
  }
  const std::filesystem::path generation = current->directory;
  if (!column_path_present(generation / kDiskGraphMetaJson)) {
    return std::unexpected(invalid_data("Directory does not contain a valid disk graph (missing disk_graph_meta.json)"));
  }
  dir_graph::SharedGraph graph = dir_graph::shared_new_empty_graph();
  LoadTimer stage = load_timer_start();
  if (auto record = load_metadata_record(generation, *graph); !record) return std::unexpected(record.error());
  load_timer_report("metadata_json", stage);
  stage = load_timer_start();
  if (auto names = load_names(generation, *graph); !names) return std::unexpected(names.error());
  load_timer_report("interner_load", stage);

  // The topology with every edge's connection type and stored properties; the nodes' own data is read from
  // their column rows below.
  stage = load_timer_start();
  auto opened = storage::disk_graph_open_generation(root, generation);
  if (!opened) return std::unexpected(invalid_data(opened.error()));
  load_timer_report("disk_graph_load", stage);
  std::shared_ptr<storage::DiskGraph> disk = std::move(*opened);
  if (std::getenv("TESSEL_PREFETCH") != nullptr) {
    stage = load_timer_start();
    storage::disk::advise_hot_regions(disk->topology);
    load_timer_report("prefetch_hot_regions", stage);
  }
  if (auto named =
          storage::disk_graph_names_check(*disk, graph_interner(*graph), generation, names_file_of(generation));
      !named) {
    return std::unexpected(invalid_data(named.error()));
  }
  const storage::disk::DiskTopology& topology = disk->topology;
  // Every live node is column-backed at its slot's row; its record is made from the slot when first read.
  disk->node_rows_from_slots = true;
  if (record_budget) disk->record_budget = *record_budget;
  stage = load_timer_start();
  auto type_indices = open_type_indices(generation, graph_interner(*graph), topology);
  if (!type_indices) return std::unexpected(type_indices.error());
  graph_install_storage(*graph, storage::GraphBackend(std::move(disk)), std::move(*type_indices));
  // From here on the open reads records (schemas, indexes, sidecar checks): it is their reader until it
  // hands the graph over.
  const storage::disk::RecordReadGuard reading = storage::storage_read_guard(graph_backend(*graph));
  load_timer_report("type_indices_load", stage);
  // The schemas follow the property kinds of the metadata record, as the saved graph's did.
  dir_graph::rebuild_graph_type_schemas(*graph);
  if (auto columns = load_disk_column_stores(generation, *graph); !columns) return std::unexpected(columns.error());
  // A document whose type names were damaged installs its columns under other types.
  const auto columns_file = columns_meta_file_name(generation).value_or(generation / "seg_000" / kColumnsMetaJson);
  if (auto stored = storage::disk_graph_column_stores_check(*graph_backend(*graph).disk(), graph_interner(*graph),
                                                            generation, columns_file);
      !stored) {
    return std::unexpected(invalid_data(stored.error()));
  }
  dir_graph::collect_graph_connection_types(*graph);
  dir_graph::invalidate_edge_caches(*graph);
  stage = load_timer_start();
  // The raw id index file when it holds the graph's nodes intact, else the older compressed tables.
  if (!install_id_index_file(generation, *graph)) install_id_indices_cache(generation, *graph);
  load_timer_report("id_indices_load", stage);
  if (std::getenv("TESSEL_EAGER_TYPE_CONNECTIVITY") != nullptr) {
    stage = load_timer_start();
    install_type_connectivity_cache(generation, *graph);
    load_timer_report("type_connectivity_load", stage);
  }
  // Last: the optional data names nodes and relationships, which must all be in place to be checked.
  if (auto sidecars = load_disk_sidecars(generation, *graph); !sidecars) return std::unexpected(sidecars.error());
  // The indexes the record declares, built from the nodes now in place, as a loaded graph file builds them.
  dir_graph::normalize_index_key_lists(*graph);
  // An index whose bundle the generation holds intact is served from it and not built.
  dir_graph::install_persisted_equality_indexes(*graph, generation);
  dir_graph::leave_deferred_index_state(*graph);
  // The open's own installing of stores and rows changed nothing the bundles describe: they are fresh
  // against what the graph has marked so far.
  dir_graph::mark_graph_persisted_indexes_fresh(*graph, graph_backend(*graph).disk()->index_freshness.changes());
  load_timer_report("load_disk_dir_total", total);
  return graph;
}

}  // namespace tessel::graph::io
