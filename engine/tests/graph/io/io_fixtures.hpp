#pragma once

#include <zstd.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_ref_titles.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/node_refs.hpp"
#include "graph/storage/node_view.hpp"
#include "datatypes/value_test_support.hpp"
#include "graph/io/container.hpp"
#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/section_codec.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::io::testing {

using datatypes::PropMap;
using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;

// One value of every kind the engine stores, nested kinds included.
inline std::vector<std::pair<std::string, Value>> every_value_kind() {
  using datatypes::testing::at;
  using datatypes::testing::map_of;
  using datatypes::testing::ymd;
  datatypes::NodeValue node{7, {"Function", "Callable"}, map_of({{"name", Value::string("f")}})};
  datatypes::RelValue rel{3, 7, 8, "CALLS", map_of({{"line", Value::int64(12)}}), std::nullopt};
  datatypes::PathValue path{{node, datatypes::NodeValue{8, {"File"}, {}}}, {rel}};
  return {
      {"k_unique", Value::unique_id(4'000'000'000U)},
      {"k_int", Value::int64(-9'000'000'000'000LL)},
      {"k_float", Value::float64(-0.5)},
      {"k_text", Value::string("tëxt with \"quotes\"")},
      {"k_bool", Value::boolean(true)},
      {"k_date", Value::date(ymd(2024, 2, 29))},
      {"k_point", Value::point(51.5, -0.12)},
      {"k_null", Value::null()},
      {"k_ref", Value::node_ref(2)},
      {"k_duration", Value::duration(datatypes::Duration{14, -3, 3600, 250})},
      {"k_node", Value::node(node)},
      {"k_rel", Value::relationship(rel)},
      {"k_path", Value::path(path)},
      {"k_list", Value::list({Value::int64(1), Value::string("two"), Value::list({Value::boolean(false)})})},
      {"k_map", Value::map(map_of({{"b", Value::int64(2)}, {"a", Value::float64(1.25)}}))},
      {"k_timestamp", Value::timestamp(at(2023, 12, 31, 23, 59, 58, 123'456'789))},
      {"k_local_time", Value::local_time(3'723'000'000'004ULL)},
      {"k_time", Value::time(datatypes::TimeWithOffset{45'296'000'000'000ULL, -18'000})},
      {"k_zoned", Value::zoned(datatypes::ZonedDateTime{at(2020, 6, 1, 12), datatypes::ZoneId{}, 7200})},
  };
}

inline storage::NodeIndex add_node(DirGraph& graph, const std::string& type, Value id, Value title,
                                   std::vector<std::pair<std::string, Value>> props = {}) {
  PropMap map;
  for (auto& [name, value] : props) map.insert(name, std::move(value));
  const storage::NodeIndex node =
      dir_graph::graph_add_node(graph, std::move(id), std::move(title), type, std::move(map));
  storage::disk::type_indices_push(graph_type_indices_for_write(graph), type, node);
  return node;
}

inline storage::EdgeIndex add_edge(DirGraph& graph, storage::NodeIndex from, storage::NodeIndex to, const std::string& type,
                                   std::vector<std::pair<std::string, Value>> props = {}) {
  storage::EdgeRecord record;
  record.connection_type = graph_intern(graph, type);
  for (auto& [name, value] : props) record.properties.emplace_back(graph_intern(graph, name), std::move(value));
  return storage::storage_add_edge(graph_backend_for_write(graph), from, to, std::move(record));
}

// Three node types, every value kind, vacant node and edge slots in the middle, edge properties in an order
// that is neither alphabetical nor by key, and declared indexes and constraints.
inline SharedGraph sample_graph() {
  SharedGraph graph = tessel::testing::new_empty_graph();
  DirGraph& g = *graph;
  std::vector<storage::NodeIndex> nodes;
  nodes.push_back(add_node(g, "Function", Value::string("f0"), Value::string("main"), every_value_kind()));
  for (int i = 1; i < 8; ++i) {
    nodes.push_back(add_node(g, i % 2 == 0 ? "Function" : "File", Value::int64(i), Value::string("n" + std::to_string(i)),
                             {{"name", Value::string("name" + std::to_string(i % 3))}, {"line", Value::int64(i * 10)}}));
  }
  nodes.push_back(add_node(g, "Zed", Value::unique_id(99), Value::null()));
  add_edge(g, nodes[0], nodes[1], "CALLS", {{"zeta", Value::int64(1)}, {"alpha", Value::string("a")}});
  const auto doomed_edge = add_edge(g, nodes[1], nodes[2], "CALLS");
  add_edge(g, nodes[2], nodes[2], "SELF", {{"k", Value::list({Value::null()})}});
  add_edge(g, nodes[3], nodes[4], "DEFINES");
  add_edge(g, nodes[6], nodes[0], "CALLS", every_value_kind());
  storage::storage_remove_edge(graph_backend_for_write(g), doomed_edge);
  storage::storage_remove_node(graph_backend_for_write(g), nodes[5]);
  storage::storage_remove_node(graph_backend_for_write(g), nodes[3]);
  dir_graph::build_equality_index(g, "Function", "name");
  dir_graph::create_range_index(g, "File", "line");
  dir_graph::create_composite_index(g, "Function", std::vector<std::string>{"name", "line"});
  dir_graph::refresh_index_keys(g);
  dir_graph::graph_catalogue_for_write(g).declare_not_null_constraint("Function", "name");
  dir_graph::graph_catalogue_for_write(g).declare_rel_not_null_constraint("CALLS", "alpha");
  return graph;
}

// Removes every node property and relationship property that holds a node reference, for tests of a load
// that must not rewrite anything.
inline void drop_node_ref_values(DirGraph& g) {
  storage::NodeIndices indices = storage::storage_node_indices(graph_backend(g));
  while (auto node = indices.next()) {
    const auto view = storage::storage_node_view(graph_backend(g), *node);
    if (!view) continue;
    for (const auto& [key, value] : storage::node_properties_entries(*view)) {
      if (storage::column_store::contains_node_refs(value))
        storage::storage_remove_node_property(graph_backend_for_write(g), *node, key);
    }
  }
  const std::size_t edge_slots = graph_backend(g).memory_graph()->graph.edge_slot_count();
  for (storage::EdgeIndex e = 0; e < edge_slots; ++e) {
    if (storage::EdgeRecord* record = storage::storage_edge_weight_mut(graph_backend_for_write(g), e)) {
      record->properties.erase_if(
          [](const auto& entry) { return storage::column_store::contains_node_refs(entry.second); });
    }
  }
}

// Everything a query could see of a graph, one line per item, in slot order: holes appear as the indexes
// they leave out. Queries see a stored node reference as the title of the node it names, and so does this.
inline std::vector<std::string> graph_picture(const DirGraph& g) {
  std::vector<std::string> lines;
  languages::cypher::statement::NodeRefContext refs(graph_backend(g));
  const auto seen = [&](const Value& value) {
    auto resolved = languages::cypher::statement::resolve_node_refs(refs, value);
    return datatypes::value_debug(resolved ? *resolved : value);
  };
  storage::NodeIndices indices = storage::storage_node_indices(graph_backend(g));
  while (auto node = indices.next()) {
    const auto view = storage::storage_node_view(graph_backend(g), *node);
    std::string line =
        "node " + std::to_string(*node) + " " + std::string(graph_interner(g).resolve(view->record->node_type)) +
        " id=" + datatypes::value_debug(storage::storage_node_id(graph_backend(g), *node).value_or(Value::null())) +
        " title=" + seen(storage::storage_node_title(graph_backend(g), *node).value_or(Value::null()));
    std::vector<std::string> props;
    for (const auto& [key, value] : storage::node_properties_entries(*view)) {
      if (value.is_null()) continue;  // a column holds null for every row that lacks the property
      props.push_back(std::string(graph_interner(g).resolve(key)) + "=" + seen(value));
    }
    std::sort(props.begin(), props.end());
    for (const auto& p : props) line += " " + p;
    lines.push_back(std::move(line));
  }
  const std::size_t edge_slots = graph_backend(g).memory_graph()->graph.edge_slot_count();
  for (storage::EdgeIndex e = 0; e < edge_slots; ++e) {
    const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(g), e);
    if (record == nullptr) continue;
    const auto [source, target] = *storage::storage_edge_endpoints(graph_backend(g), e);
    std::string line = "edge " + std::to_string(e) + " " + std::to_string(source) + "->" + std::to_string(target) +
                       " " + std::string(graph_interner(g).resolve(record->connection_type));
    std::vector<std::string> props;
    for (const auto& [key, value] : record->properties) {
      props.push_back(std::string(graph_interner(g).resolve(key)) + "=" + seen(value));
    }
    std::sort(props.begin(), props.end());
    for (const auto& p : props) line += " " + p;
    lines.push_back(std::move(line));
  }
  for (const auto& key : graph_catalogue(g).property_index_keys())
    lines.push_back("index " + key.node_type + "." + key.property);
  for (const auto& key : graph_catalogue(g).range_index_keys())
    lines.push_back("range " + key.node_type + "." + key.property);
  for (const auto& key : graph_catalogue(g).composite_index_keys()) {
    std::string line = "composite " + key.node_type;
    for (const auto& p : key.properties) line += " " + p;
    lines.push_back(line);
  }
  for (const auto& [t, p] : graph_catalogue(g).ddl_not_null_constraints()) lines.push_back("not null " + t + "." + p);
  for (const auto& [t, p] : graph_catalogue(g).rel_ddl_not_null_constraints())
    lines.push_back("rel not null " + t + "." + p);
  return lines;
}

// A file of the given head and metadata record, its metadata length and checksum made to match, followed by
// `sections` as they are.
inline std::vector<std::uint8_t> file_of(GraphFileHeader header, const metadata::FileMetadata& metadata,
                                         std::span<const std::uint8_t> sections) {
  const std::string json = metadata::write_file_metadata_json_compact(metadata).value();
  header.metadata_length = static_cast<std::uint32_t>(json.size() + 4);
  const auto head = header.bytes();
  std::vector<std::uint8_t> file(head.begin(), head.end());
  file.insert(file.end(), json.begin(), json.end());
  const std::span<const std::uint8_t> json_bytes(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  const std::uint32_t crc = crc32_update(crc32_update(0, head), json_bytes);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  file.insert(file.end(), sections.begin(), sections.end());
  return file;
}

// The file `saved` with its metadata record changed by `edit` and written again by the metadata writer, its
// sections left as they are: a file as another writer of the format records what this library's saves never
// set (a checkpoint, a user's schema version).
inline std::vector<std::uint8_t> with_metadata(const std::vector<std::uint8_t>& saved,
                                               const std::function<void(metadata::FileMetadata&)>& edit) {
  auto checked = check_head_and_metadata(saved, "v8");
  if (!checked) return {};
  metadata::FileMetadata record = checked->metadata;
  edit(record);
  return file_of(checked->header, record, std::span(saved).subspan(checked->sections_offset));
}

// Where the section `name` ("topology", "columns:<type>" or an optional section's name) lies in a file of
// the checked head and metadata: its first byte's offset and its length.
struct SectionPlace {
  std::uint64_t begin = 0;
  std::uint64_t size = 0;
};
inline SectionPlace section_place(const CheckedFile& checked, const std::string& name) {
  // The sections in file order: the topology, the column sections, the optional sections present.
  std::vector<std::pair<std::string, std::uint64_t>> order{{"topology", checked.metadata.topology_compressed_size}};
  for (const auto& s : checked.metadata.column_sections) order.emplace_back("columns:" + s.type_name, s.compressed_size);
  for (std::size_t i = 0; i < metadata::kOptionalSectionNames.size(); ++i) {
    const std::uint64_t length = checked.metadata.*metadata::kOptionalSectionSizes[i];
    if (length != 0) order.emplace_back(std::string(metadata::kOptionalSectionNames[i]), length);
  }
  SectionPlace place{checked.sections_offset, 0};
  for (const auto& [section, length] : order) {
    place.size = length;
    if (section == name) break;
    place.begin += length;
  }
  return place;
}

// The file `saved` with the decompressed payload of one section ("topology" or "columns:<type>") changed by
// `edit`, compressed anew and recorded with a matching size and digest, as a writer with a fault (or an
// attacker) would make it: only the section decoders themselves can refuse it.
inline std::vector<std::uint8_t> with_section_payload(const std::vector<std::uint8_t>& saved, const std::string& name,
                                                      const std::function<void(SectionBytes&)>& edit) {
  auto checked = check_head_and_metadata(saved, "v8");
  if (!checked) return {};
  const auto [begin, size] = section_place(*checked, name);
  const auto body = std::span(saved).subspan(begin, size);
  auto payload = decompress_section(body);
  if (!payload) return {};
  edit(payload->bytes);
  auto reframed = compress_section(payload->bytes);
  if (!reframed) return {};
  metadata::FileMetadata metadata = checked->metadata;
  metadata.section_digests[name] = crc32_update(0, *reframed);
  if (name == "topology") {
    metadata.topology_compressed_size = reframed->size();
  } else {
    for (auto& s : metadata.column_sections) {
      if ("columns:" + s.type_name == name) s.compressed_size = reframed->size();
    }
    for (std::size_t i = 0; i < metadata::kOptionalSectionNames.size(); ++i) {
      if (metadata::kOptionalSectionNames[i] == name) metadata.*metadata::kOptionalSectionSizes[i] = reframed->size();
    }
  }
  std::vector<std::uint8_t> sections(saved.begin() + static_cast<std::ptrdiff_t>(checked->sections_offset),
                                     saved.begin() + static_cast<std::ptrdiff_t>(begin));
  sections.insert(sections.end(), reframed->begin(), reframed->end());
  sections.insert(sections.end(), saved.begin() + static_cast<std::ptrdiff_t>(begin + size), saved.end());
  return file_of(checked->header, metadata, sections);
}

// A section as saves wrote it before large sections were cut into frames: one zstd frame at level 1 with its
// content size and checksum, whatever the payload's size.
inline std::vector<std::uint8_t> single_frame_section(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out(ZSTD_compressBound(payload.size()));
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  const std::size_t length = ZSTD_compress2(cctx, out.data(), out.size(), payload.data(), payload.size());
  ZSTD_freeCCtx(cctx);
  out.resize(ZSTD_isError(length) ? 0 : length);
  return out;
}

// `a` followed by `b`.
inline std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tessel::graph::io::testing
