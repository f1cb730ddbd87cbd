/*
 * Turns a graph's secondary labels into one flat byte payload and reads such a payload back into a
 * loaded graph. Both directions share the head constants and the two u32 helpers, so the layout
 * must change on both sides together. Encoding resolves each key to its name and only reads the
 * graph. Decoding parses into a local interner copy and a local table, prunes the table against
 * the graph's live nodes, and installs both at the very end, so each earlier return leaves the
 * graph untouched.
 */
#include "graph/io/secondary_labels_section.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::io {
namespace {

constexpr std::string_view kMagic = "TSLSLBL1";
constexpr std::uint32_t kVersion = 1;
// 8 magic bytes, the version at offset 8 and the label count at offset 12.
constexpr std::size_t kLabelsHeadBytes = 16;

// Lowest byte first whatever the host's byte order: 258 is written as 02 01 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Does no bounds check: the caller must know that at + 4 bytes exist.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

}  // namespace

std::expected<std::optional<std::vector<std::uint8_t>>, IoError> encode_secondary_labels(const dir_graph::DirGraph& graph) {
  if (!graph_has_secondary_labels(graph) || graph_secondary_labels(graph).empty()) return std::nullopt;
  // Holds pointers to the member lists, so sorting the labels moves no node data.
  std::vector<std::pair<std::string_view, const dir_graph::NodeList*>> labels;
  labels.reserve(graph_secondary_labels(graph).size());
  for (const auto& [key, members] : graph_secondary_labels(graph)) {
    const auto name = graph_interner(graph).try_resolve(key);
    if (!name) return std::unexpected(invalid_data("secondary label " + key.debug() + " has no registered name"));
    labels.emplace_back(*name, &members);
  }
  std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  put_u32(out, kVersion);
  put_u32(out, static_cast<std::uint32_t>(labels.size()));
  for (const auto& [name, members] : labels) {
    put_u32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // The graph is const here, so a copy is sorted; duplicates are written as they stand, and the
    // decoder removes them.
    std::vector<std::uint32_t> sorted(members->begin(), members->end());
    std::sort(sorted.begin(), sorted.end());
    put_u32(out, static_cast<std::uint32_t>(sorted.size()));
    for (const std::uint32_t node : sorted) put_u32(out, node);
  }
  return out;
}

std::expected<bool, IoError> decode_secondary_labels(std::span<const std::uint8_t> payload, dir_graph::DirGraph& graph) {
  // The size test must come first: it keeps the magic comparison and both head reads inside the
  // payload.
  if (payload.size() < kLabelsHeadBytes || std::memcmp(payload.data(), kMagic.data(), kMagic.size()) != 0 ||
      read_u32(payload, 8) != kVersion) {
    return false;
  }
  const std::uint32_t count = read_u32(payload, 12);
  // Registered into a copy, so that a payload refused half-way leaves the graph's names as they were.
  storage::StringInterner names = graph_interner(graph);
  hashing::FlatHashMap<storage::InternedKey, dir_graph::NodeList> table;
  std::size_t at = kLabelsHeadBytes;
  for (std::uint32_t record = 0; record < count; ++record) {
    // Cannot wrap, because a record is accepted only when it fits, so `at` never passes the end.
    const std::size_t left = payload.size() - at;
    if (left < 4) return std::unexpected(invalid_data("secondary_labels payload truncated (name len)"));
    // Held in 64 bits so that the sums below cannot overflow, even for a length of 0xFFFFFFFF.
    const std::uint64_t name_length = read_u32(payload, at);
    // The 8 covers both length fields, so this check also makes the member count readable.
    if (left < 8 + name_length) return std::unexpected(invalid_data("secondary_labels payload truncated (name bytes)"));
    const auto name_bytes = payload.subspan(at + 4, name_length);
    if (!text::is_valid_utf8(name_bytes)) {
      return std::unexpected(invalid_data("secondary_labels payload holds a label name that is not valid UTF-8"));
    }
    const std::string_view name(reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size());
    const std::uint64_t member_count = read_u32(payload, at + 4 + name_length);
    // Runs before the reserve below, so a huge count cannot trigger a huge allocation. A two-byte
    // name with three members needs 8 + 2 + 12 = 22 bytes.
    if (left < 8 + name_length + 4 * member_count) {
      return std::unexpected(invalid_data("secondary_labels payload truncated (node list)"));
    }
    const storage::InternedKey key = storage::InternedKey::from_name(name);
    if (auto registered = names.try_intern(key, name); !registered) {
      return std::unexpected(invalid_data(registered.error().message()));
    }
    dir_graph::NodeList members;
    members.reserve(member_count);
    for (std::uint64_t m = 0; m < member_count; ++m) members.push_back(read_u32(payload, at + 8 + name_length + 4 * m));
    table.insert_or_assign(key, std::move(members));  // a later record of the same name wins
    at += 8 + name_length + 4 * member_count;
  }
  for (auto it = table.begin(); it != table.end();) {
    dir_graph::NodeList& members = it->second;
    // Liveness is asked of the graph itself, so its nodes must be loaded before this runs.
    std::erase_if(members, [&](std::uint32_t node) { return !storage::storage_node_live(graph_backend(graph), node); });
    std::sort(members.begin(), members.end());
    // unique drops only adjacent repeats and so relies on the sort: 7, 3, 7 becomes 3, 7, 7 and
    // then 3, 7.
    members.erase(std::unique(members.begin(), members.end()), members.end());
    if (members.empty()) {
      // The iterator steps on before its old position is erased.
      table.erase(it++);
    } else {
      ++it;
    }
  }
  if (table.empty()) return true;
  // The table's keys may be registered only in the copied interner, so the two are installed
  // together.
  graph_install_interner(graph, std::move(names));
  graph_install_secondary_labels(graph, std::move(table));
  return true;
}

}  // namespace tessel::graph::io
