#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"
#include "support/saved_disk_root.hpp"

// Index cache files of a disk generation laid out byte by byte, as another writer would leave them: the
// engine reads these files but writes its indexes elsewhere, so tests and benchmarks make their own.
namespace tessel::testing {

using IndexBytes = std::vector<std::uint8_t>;

inline void put_le(IndexBytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline IndexBytes index_head(const char (&magic)[9], std::uint32_t version, std::uint32_t count) {
  IndexBytes out(magic, magic + 8);
  put_le(out, version, 4);
  put_le(out, count, 4);
  return out;
}

// One node type of a type index file: its key and its node indices.
struct TypeIndexRecord {
  std::uint64_t key = 0;
  std::vector<std::uint32_t> nodes;
};

// "TSLTIDX1", version, type count, node count, keys, offsets and node indices, in the order given.
inline IndexBytes type_indices_content(const std::vector<TypeIndexRecord>& types, std::uint32_t version = 1) {
  std::uint64_t total = 0;
  for (const TypeIndexRecord& type : types) total += type.nodes.size();
  IndexBytes out = index_head("TSLTIDX1", version, static_cast<std::uint32_t>(types.size()));
  put_le(out, total, 8);
  for (const TypeIndexRecord& type : types) put_le(out, type.key, 8);
  std::uint64_t offset = 0;
  put_le(out, offset, 8);
  for (const TypeIndexRecord& type : types) put_le(out, offset += type.nodes.size(), 8);
  for (const TypeIndexRecord& type : types) {
    for (const std::uint32_t node : type.nodes) put_le(out, node, 4);
  }
  return out;
}

// An integer block of an id index file: the key, variant 0, seven unread bytes, the count, the ids, the nodes.
inline IndexBytes integer_id_block(std::uint64_t key, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  IndexBytes out;
  put_le(out, key, 8);
  out.push_back(0);
  out.insert(out.end(), 7, 0xEE);
  put_le(out, entries.size(), 8);
  for (const auto& entry : entries) put_le(out, entry.first, 4);
  for (const auto& entry : entries) put_le(out, entry.second, 4);
  return out;
}

inline IndexBytes id_indices_content(const std::vector<IndexBytes>& blocks, std::uint32_t version = 1) {
  IndexBytes out = index_head("TSLIIDX1", version, static_cast<std::uint32_t>(blocks.size()));
  for (const IndexBytes& block : blocks) out.insert(out.end(), block.begin(), block.end());
  return out;
}

// The graph's node type index as a type index file: types by ascending key, nodes ascending.
inline IndexBytes type_indices_of(const graph::dir_graph::DirGraph& graph) {
  std::vector<TypeIndexRecord> types;
  for (const auto& [name, view] : graph::storage::disk::type_indices_entries(graph_type_indices(graph))) {
    std::vector<std::uint32_t> nodes = graph::storage::disk::type_indices_view_to_vec(view);
    std::sort(nodes.begin(), nodes.end());
    types.push_back({graph::storage::InternedKey::from_name(name).value, std::move(nodes)});
  }
  std::sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  return type_indices_content(types);
}

// An integer block of the type's nodes under their ids, which must all be unique ids.
inline IndexBytes id_block_of(const graph::dir_graph::DirGraph& graph, const std::string& type) {
  const auto view = graph::storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) throw std::runtime_error("no node type " + type);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (const std::uint32_t node : graph::storage::disk::type_indices_view_to_vec(*view)) {
    const auto id = graph::storage::storage_node_id(graph_backend(graph), node);
    if (!id || !id->is(datatypes::ValueKind::UniqueId)) throw std::runtime_error(type + " has a node without an integer id");
    entries.emplace_back(id->as_unique_id(), node);
  }
  std::sort(entries.begin(), entries.end());
  return integer_id_block(graph::storage::InternedKey::from_name(type).value, entries);
}

// Compressed as every sidecar of a generation is, and written in place of whatever stood under the name.
inline void write_index_file(const std::filesystem::path& path, const IndexBytes& content) {
  auto sealed = graph::io::compress_section(content);
  if (!sealed) throw std::runtime_error(sealed.error().message);
  replace_file_bytes(path, IndexBytes(sealed->begin(), sealed->end()));
}

}  // namespace tessel::testing
