#include "graph/io/portable_load.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>

#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/storage_conversion.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/column_sections.hpp"
#include "graph/io/container.hpp"
#include "graph/io/embedding_sections.hpp"
#include "graph/io/file_bytes.hpp"
#include "graph/io/load_finishing.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/io/topology_section.hpp"
#include "graph/parallel/thread_start.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/timing/load_timer.hpp"
#include "graph/storage/memory_graph.hpp"
#include "text/debug_quote.hpp"

namespace tessel::graph::io {

using storage::timing::LoadTimer;
using storage::timing::load_timer_report;
using storage::timing::load_timer_start;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

bool fixed_width(std::string_view kind) {
  return kind == "bool" || kind == "date" || kind == "int64" || kind == "float64" || kind == "uniqueid";
}

const PortableColumnSection* section_of(const std::vector<PortableColumnSection>& sections, std::string_view type) {
  for (const auto& s : sections) {
    if (s.type_name == type) return &s;
  }
  return nullptr;
}

std::uint64_t property_entry_width(const PortableColumnSection* section, std::string_view property) {
  if (section == nullptr) return 48;
  auto found = section->columns.find(std::string(property));
  return found != section->columns.end() && fixed_width(found->second) ? 16 : 48;
}

std::string_view trim_ascii(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

}  // namespace

LoadOptions LoadOptions::from_env() {
  LoadOptions options;
  if (const char* raw = std::getenv("TESSEL_DEFER_INDEX_REBUILD")) {
    std::string value(trim_ascii(raw));
    for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (value == "1" || value == "true" || value == "yes" || value == "on") {
      options.defer_index_rebuild = true;
    } else if (!value.empty() && value != "0" && value != "false" && value != "no" && value != "off") {
      std::string quoted;
      text::append_debug_quoted(quoted, value);
      std::fprintf(stderr,
                   "tessel: ignoring TESSEL_DEFER_INDEX_REBUILD=%s — expected one of 1/true/yes/on or 0/false/no/off; "
                   "loading with indexes built\n",
                   quoted.c_str());
    }
  }
  if (const char* raw = std::getenv("TESSEL_MAX_LOAD_MB")) {
    const std::string_view value = trim_ascii(raw);
    if (!value.empty()) {
      std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
      bool ok = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
      std::uint64_t megabytes = 0;
      for (char c : digits) {
        if (!ok) break;
        if (megabytes > (kMax - static_cast<std::uint64_t>(c - '0')) / 10) {
          ok = false;
          break;
        }
        megabytes = megabytes * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (ok) {
        options.max_load_bytes = megabytes > 17'592'186'044'415ULL ? kMax : megabytes * 1'048'576;
      } else {
        std::fprintf(stderr,
                     "tessel: ignoring TESSEL_MAX_LOAD_MB=\"%s\" — expected a whole number of megabytes; loading with NO "
                     "memory ceiling\n",
                     std::string(value).c_str());
      }
    }
  }
  return options;
}

std::uint64_t index_entry_bytes(const std::vector<PortableColumnSection>& sections, std::string_view type,
                                std::span<const std::string> properties) {
  const PortableColumnSection* section = section_of(sections, type);
  std::uint64_t b = properties.size() >= 2 ? 24 : 0;
  for (const std::string& property : properties) b += property_entry_width(section, property);
  return b / 8 + 8;
}

LoadEstimate estimate_load_peak(const metadata::FileMetadata& metadata) {
  const metadata::FileMetadata& r = metadata;
  LoadEstimate e;
  std::uint64_t graph_rows = 0;
  std::uint64_t total = r.topology_compressed_size;
  std::uint64_t largest = r.topology_compressed_size;
  for (const PortableColumnSection& s : metadata.column_sections) {
    graph_rows = sat_add(graph_rows, sat_mul(s.row_count, 64));
    for (const auto& [name, kind] : s.columns) {
      const std::uint64_t width = kind == "bool" ? 8 : fixed_width(kind) ? 16 : 40;
      graph_rows = sat_add(graph_rows, sat_mul(s.row_count, width));
    }
    total = sat_add(total, s.compressed_size);
    largest = std::max(largest, s.compressed_size);
    e.node_rows = sat_add(e.node_rows, s.row_count);
  }
  for (std::size_t i = 0; i < metadata::kOptionalSectionNames.size(); ++i) {
    total = sat_add(total, metadata.*metadata::kOptionalSectionSizes[i]);
    largest = std::max(largest, metadata.*metadata::kOptionalSectionSizes[i]);
  }
  e.graph_bytes = std::max(graph_rows, total);
  e.transient_bytes = sat_mul(largest, 9) == kMax ? kMax / 2 : largest * 9 / 2;
  const auto rows = [&](std::string_view type) -> std::uint64_t {
    const PortableColumnSection* s = section_of(metadata.column_sections, type);
    return s != nullptr ? s->row_count : 0;
  };
  std::uint64_t index = 0;
  for (const auto* list : {&r.property_index_keys, &r.range_index_keys}) {
    for (const auto& key : *list) {
      index = sat_add(index, sat_mul(rows(key.node_type), index_entry_bytes(metadata.column_sections, key.node_type,
                                                                            std::span(&key.property, 1))));
    }
  }
  for (const auto& key : r.composite_index_keys) {
    index = sat_add(index, sat_mul(rows(key.node_type), index_entry_bytes(metadata.column_sections, key.node_type, key.properties)));
  }
  for (const auto& key : r.unique_constraint_keys) {
    const PortableColumnSection* section = section_of(metadata.column_sections, key.node_type);
    std::uint64_t per_row = 72;
    for (const std::string& property : key.properties) per_row += property_entry_width(section, property);
    index = sat_add(index, sat_mul(rows(key.node_type), per_row));
  }
  e.index_rebuild_bytes = metadata.column_sections.empty() ? 0 : index;
  e.declared_indexes = static_cast<std::uint32_t>(r.property_index_keys.size() + r.range_index_keys.size() +
                                                  r.composite_index_keys.size() + r.unique_constraint_keys.size());
  return e;
}

std::string load_ceiling_message(const LoadEstimate& e, std::uint64_t ceiling, bool defer) {
  const bool index_shown = !defer && e.index_rebuild_bytes != 0;
  std::uint64_t peak = sat_add(e.graph_bytes, e.transient_bytes);
  if (!defer) peak = sat_add(peak, e.index_rebuild_bytes);
  std::string m = "loading this .tsl is estimated to peak at " + format_byte_size(peak) + " of memory, over the " +
                  format_byte_size(ceiling) +
                  " ceiling this load was given (LoadOptions::max_load_bytes / TESSEL_MAX_LOAD_MB). Nothing was "
                  "decompressed. Estimated terms: " +
                  format_byte_size(e.graph_bytes) + " for the graph's " + std::to_string(e.node_rows) +
                  " node rows and their columns";
  if (index_shown) {
    m += ", " + format_byte_size(e.index_rebuild_bytes) + " to rebuild the " + std::to_string(e.declared_indexes) +
         " declared index(es)";
  }
  m += ", and " + format_byte_size(e.transient_bytes) + " held transiently while the largest section decompresses. ";
  if (index_shown) {
    m += "Two ways forward: raise the ceiling, or load with defer_index_rebuild, which records the file's declared "
         "indexes instead of building them — that removes the " +
         format_byte_size(e.index_rebuild_bytes) +
         " index term (measured −42.8% settled footprint on a 500k-row four-index fixture) at the price of a scan "
         "where an indexed lookup would have run, and a one-time build on the first write. ";
  } else {
    m += "The index rebuild is already deferred, so the way forward is to raise the ceiling — what remains is the "
         "graph itself. ";
  }
  m += "This is an ESTIMATE read from the file's metadata head, not a measurement: it ran 0.56×–1.30× of measured "
       "settled footprint across the calibration fixtures and errs high on the peak, so it can refuse a load that "
       "would have fitted.";
  return m;
}

std::expected<dir_graph::SharedGraph, IoError> load_portable_graph(std::span<const std::uint8_t> file, std::string_view label,
                                                                   const LoadOptions& options, const FileBytes* source) {
  auto head = copy_head_and_metadata(file);
  if (!head) return std::unexpected(head.error());
  auto checked = check_head_and_metadata(*head, label);
  if (!checked) return std::unexpected(checked.error());
  const metadata::FileMetadata& metadata = checked->metadata;
  SectionCursor cursor(file, checked->sections_offset, metadata.section_digests);

  std::optional<LoadBudget> budget;
  if (options.max_load_bytes) {
    const LoadEstimate estimate = estimate_load_peak(metadata);
    std::uint64_t peak = sat_add(estimate.graph_bytes, estimate.transient_bytes);
    if (!options.defer_index_rebuild) peak = sat_add(peak, estimate.index_rebuild_bytes);
    if (*options.max_load_bytes < peak) {
      return std::unexpected(IoError{IoErrorKind::OutOfMemory,
                                     load_ceiling_message(estimate, *options.max_load_bytes, options.defer_index_rebuild),
                                     nullptr});
    }
    budget = LoadBudget{peak, *options.max_load_bytes};
  }
  const auto stored_mode = metadata::metadata_storage_mode(metadata);
  if (!stored_mode) return std::unexpected(stored_mode.error());
  if (*stored_mode == StorageMode::Disk) {
    return std::unexpected(invalid_data(
        "portable .tsl metadata records storage mode 'disk', but a disk-mode graph is a directory, never a portable "
        "file. Refusing to load it as one — open the disk graph's directory instead, or rebuild the file from its "
        "source."));
  }
  if (options.storage_mode == StorageMode::Disk) {
    return std::unexpected(IoError{IoErrorKind::InvalidInput, storage::in_place_disk_conversion_refusal(*stored_mode), nullptr});
  }
  // A file that carries an optional section this build cannot read is refused rather than loaded with
  // that data silently missing.
  for (std::size_t i = 0; i < metadata::kOptionalSectionNames.size(); ++i) {
    if (metadata.*metadata::kOptionalSectionSizes[i] != 0 && !embedding_section_readable(i)) {
      return std::unexpected(invalid_data("the '" + std::string(metadata::kOptionalSectionNames[i]) +
                                          "' section of this .tsl file cannot be read by this build"));
    }
  }

  auto topology = cursor.read_section(metadata.topology_compressed_size, "topology");
  if (!topology) return std::unexpected(topology.error());
  // The column sections are decoded on another thread while this one decodes the topology, and the
  // topology's digest is checked on a third; a corrupt topology is reported before anything its decode
  // found, and the columns' errors after the topology's.
  StagedColumnSections columns(cursor, metadata.column_sections,
                               source != nullptr ? source->mapping_share() : nullptr);
  // The column sections lie end to end right after the topology.
  const std::uint8_t* const columns_begin = topology->bytes.data() + topology->bytes.size();
  const std::span<const std::uint8_t> column_bytes(columns_begin, file.data() + cursor.offset() - columns_begin);
  const auto forget_pages = [source](std::span<const std::uint8_t> part) {
    if (source != nullptr) source->forget_pages(part);
  };
  TakenSections optional_sections;
  if (columns.all_staged()) {
    auto taken = take_optional_sections(cursor, metadata);
    if (!taken) return std::unexpected(taken.error());
    optional_sections = std::move(*taken);
  }
  // The metadata sizes every section, so the last one ends the file: bytes after it belong to no section
  // and are covered by no digest (two files joined, or a file written over in place).
  if (columns.all_staged() && cursor.offset() < file.size()) {
    return std::unexpected(invalid_data("this .tsl file has " + std::to_string(file.size() - cursor.offset()) +
                                        " bytes after its last section, which no section accounts for — the file "
                                        "is corrupt. Restore it from a backup or rebuild the graph from its source."));
  }
  // No section can be worth decompressing beyond the load's ceiling: the graph it holds would not fit.
  const std::uint64_t section_limit =
      options.max_load_bytes ? std::min(*options.max_load_bytes, kSectionDecompressionLimit) : kSectionDecompressionLimit;
  std::expected<storage::StableGraph, IoError> slots = std::unexpected(IoError{});
  std::optional<IoError> topology_corrupt;
  storage::StringInterner names;
  TopologyEdgeFacts edge_facts;
  LoadTimer stage = load_timer_start();
  {
    parallel::SideTask column_worker([&] {
      columns.decode(metadata, section_limit);
      forget_pages(column_bytes);
    });
    parallel::SideTask digest_worker([&] { topology_corrupt = section_digest_error(*topology); });
    // The topology's compressed pages go as its frames are inflated: held to the end, they were the last
    // tens of mebibytes of the open's peak, beside a graph that was by then whole.
    slots = decode_topology_section(topology->bytes, names, section_limit, &edge_facts, forget_pages);
    digest_worker.join();
    forget_pages(topology->bytes);
    column_worker.join();
  }
  if (topology_corrupt) return std::unexpected(std::move(*topology_corrupt));
  if (!slots) return std::unexpected(section_payload_error("topology", std::move(slots.error())));

  load_timer_report("sections_decoded", stage);
  // Each stage below reports its own duration when load timing is on.
  const auto next_stage = [&stage](std::string_view finished) {
    load_timer_report(finished, stage);
    stage = load_timer_start();
  };
  stage = load_timer_start();
  dir_graph::SharedGraph graph = dir_graph::shared_graph_from_storage(
      storage::GraphBackend(storage::memory_graph_from_topology(std::move(*slots), section_threads())));
  graph_install_interner(*graph, std::move(names));
  next_stage("memory_graph");
  // Notices of constraints this build drops at load go to the standard error stream, as the other load
  // advisories do.
  metadata::apply_file_metadata(metadata, *graph, /*derive_type_connectivity=*/true, std::cerr);
  next_stage("file_metadata");
  // The edge stages (the connection types when the metadata names none, and the relationships that hold
  // node references) read the edge slots alone, which the node stages below (type index, columns) never
  // write, nor move: they run on a thread of their own meanwhile. Each stage's result is that of a pass in
  // slot order, whatever the threads. The memory graph was made above and nothing else holds it, so the
  // node stages' writes never copy it away from under the edge thread.
  const storage::MemoryGraph* memory = graph_backend_for_write(*graph).memory_graph_for_write();
  const bool types_from_edges = memory != nullptr && graph_connection_types(*graph).empty() &&
                                graph_connection_type_metadata(*graph)->empty();
  std::optional<hashing::FlatHashSet<storage::InternedKey>> edge_types;
  std::optional<std::vector<PendingEdgeRewrite>> edge_rewrites;
  {
    std::optional<parallel::SideTask> edge_worker;
    if (memory != nullptr) {
      // The decode saw every live edge: their types, and whether any holds a property (a node reference
      // is one), so that edges without properties are not read again.
      if (types_from_edges) edge_types = std::move(edge_facts.connection_types);
      if (edge_facts.any_properties) {
        edge_worker.emplace([&] { edge_rewrites = discover_edge_rewrites(memory->graph); });
      } else {
        edge_rewrites.emplace();
      }
    }
    dir_graph::rebuild_graph_type_schemas_and_index(*graph, section_threads());
    next_stage("type_index");
    auto installed = columns.install(*graph);
    next_stage("columns_installed");
    if (edge_worker) edge_worker->join();
    if (!installed) return std::unexpected(installed.error());
  }
  next_stage("edge_stages_joined");
  if (edge_types) graph_install_connection_types(*graph, std::move(*edge_types));
  dir_graph::collect_graph_connection_types(*graph, section_threads());
  dir_graph::normalize_index_key_lists(*graph);
  next_stage("connection_types");
  // The rewritten values are node references, never text, so no saved text index reads them.
  auto finished = edge_rewrites ? finish_graph_load(*graph, budget, std::move(*edge_rewrites)) : finish_graph_load(*graph, budget);
  if (!finished) return std::unexpected(std::move(finished.error()));
  next_stage("finishing");
  if (auto loaded = load_embedding_sections(*graph, optional_sections, checked->header.core_data_version, section_limit);
      !loaded) {
    return std::unexpected(std::move(loaded.error()));
  }
  next_stage("embeddings");
  if (!options.defer_index_rebuild) dir_graph::leave_deferred_index_state(*graph);
  next_stage("declared_indexes");
  // The graph comes up in the mode asked for, else in the one it was saved from.
  if (options.storage_mode.value_or(*stored_mode) == StorageMode::Mapped) {
    if (auto converted = dir_graph::convert_storage_mode(*graph, StorageMode::Mapped); !converted) {
      return std::unexpected(IoError{IoErrorKind::Other, std::move(converted.error()), nullptr});
    }
    next_stage("mapped_mode");
  }
  return graph;
}

}  // namespace tessel::graph::io
