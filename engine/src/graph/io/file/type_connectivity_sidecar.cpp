/*
 * Turns a graph's connectivity triples into a compressed binary file and back. Names are stored as
 * 64-bit interned keys, so the reader needs a graph whose interner already holds them and resolves
 * each key through it. Both directions share the same fixed sizes for the head and for a triple,
 * which lets the reader find any triple by arithmetic. A missing file or a foreign head reads as
 * no list, while content too short for its count is an error.
 */
#include "graph/io/file/type_connectivity_sidecar.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_sidecar_frame.hpp"
#include "graph/io/file/sidecar_file.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::io {
namespace {

using storage::column_store::append_le;
using storage::column_store::load_le_at;

constexpr std::uint8_t kConnectivityMagic[8] = {'T', 'S', 'L', 'T', 'C', 'N', '1', 0};
constexpr std::uint32_t kConnectivityVersion = 1;
// Magic 8, version 4 and count 4 bytes.
constexpr std::size_t kConnectivityHead = 16;
// Three 8-byte keys and an 8-byte count. The writer's appends and the reader's offsets both depend
// on this size.
constexpr std::size_t kConnectivityTriple = 32;

}  // namespace

std::expected<void, std::string> write_type_connectivity_sidecar(const std::filesystem::path& dir,
                                                                 const dir_graph::DirGraph& graph) {
  std::optional<std::vector<dir_graph::ConnectivityTriple>> triples = dir_graph::type_connectivity(graph);
  if (!triples || triples->empty()) return {};
  std::stable_sort(triples->begin(), triples->end(), [](const auto& a, const auto& b) {
    return std::tie(a.src, a.conn, a.tgt) < std::tie(b.src, b.conn, b.tgt);
  });
  // A copy shares the graph's table until its first change, which then goes to the copy alone.
  storage::StringInterner names = graph_interner(graph);
  std::vector<std::uint8_t> content;
  // Exact final size: 3 triples take 16 + 3 * 32 = 112 bytes.
  content.reserve(kConnectivityHead + kConnectivityTriple * triples->size());
  content.insert(content.end(), std::begin(kConnectivityMagic), std::end(kConnectivityMagic));
  append_le<std::uint32_t>(content, kConnectivityVersion);
  append_le<std::uint32_t>(content, static_cast<std::uint32_t>(triples->size()));
  for (const dir_graph::ConnectivityTriple& triple : *triples) {
    for (const std::string* name : {&triple.src, &triple.conn, &triple.tgt}) {
      const storage::InternedKey key = storage::InternedKey::from_name(*name);
      // Interning is what detects two names sharing one key. Such a pair fails the write here,
      // since the file holds keys only and a reader could not tell the names apart.
      if (auto interned = names.try_intern(key, *name); !interned) return std::unexpected(interned.error().message());
      append_le<std::uint64_t>(content, key.value);
    }
    append_le<std::uint64_t>(content, triple.count);
  }
  auto compressed = compress_sidecar(content);
  if (!compressed) return std::unexpected("type_connectivity compression failed: " + compressed.error().message);
  const std::string_view bytes(reinterpret_cast<const char*>(compressed->data()), compressed->size());
  if (auto written = storage::disk::replace_file_through_sibling(dir / kTypeConnectivitySidecarFile, bytes); !written) {
    return std::unexpected(std::string("Failed to write ") + kTypeConnectivitySidecarFile + ": " + written.error().message);
  }
  return {};
}

std::expected<std::optional<std::vector<dir_graph::ConnectivityTriple>>, IoError> read_type_connectivity_sidecar(
    const std::filesystem::path& generation, const dir_graph::DirGraph& graph) {
  const std::filesystem::path path = generation / kTypeConnectivitySidecarFile;
  struct stat info {};
  // lstat looks at the name itself, so a dangling link counts as present and is refused by the
  // read below instead of passing for a missing file.
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  auto file = read_sidecar_file(path);
  if (!file) return std::unexpected(storage::mapped::io_error_with_context("reading", path, invalid_data(file.error())));
  auto content = decompress_section(std::span(reinterpret_cast<const std::uint8_t*>(file->data()), file->size()));
  if (!content) return std::unexpected(content.error());
  const std::span<const std::uint8_t> bytes(content->bytes);
  // The size test comes first: it keeps the magic and version reads, and the count read further
  // down, inside the content.
  if (bytes.size() < kConnectivityHead || std::memcmp(bytes.data(), kConnectivityMagic, sizeof kConnectivityMagic) != 0 ||
      load_le_at<std::uint32_t>(bytes, 8) != kConnectivityVersion) {
    return std::nullopt;
  }
  const std::uint64_t count = load_le_at<std::uint32_t>(bytes, 12);
  // Whole triples that fit after the head: 80 bytes hold (80 - 16) / 32 = 2, so a count of 3 is
  // refused. This also bounds the reserve below by the content's real size.
  if ((bytes.size() - kConnectivityHead) / kConnectivityTriple < count) {
    return std::unexpected(invalid_data("type_connectivity.bin.zst is truncated"));
  }
  std::vector<dir_graph::ConnectivityTriple> triples;
  triples.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Triple 1 starts at 16 + 32 = 48, with its keys at 48, 56 and 64 and its count at 72.
    const std::size_t at = kConnectivityHead + kConnectivityTriple * i;
    std::optional<std::string_view> names[3];
    for (int part = 0; part < 3; ++part) {
      names[part] =
          graph_interner(graph).try_resolve(storage::InternedKey{load_le_at<std::uint64_t>(bytes, at + 8 * part)});
    }
    if (!names[0] || !names[1] || !names[2]) continue;
    triples.push_back(dir_graph::ConnectivityTriple{std::string(*names[0]), std::string(*names[1]),
                                                    std::string(*names[2]), load_le_at<std::uint64_t>(bytes, at + 24)});
  }
  return triples;
}

bool type_connectivity_sidecar_is_stale(const std::vector<dir_graph::ConnectivityTriple>& triples,
                                        const dir_graph::DirGraph& graph) {
  // Without edges, zero counts are true, so the list is not stale. On a graph with edges an empty
  // list does count as stale, because all_of holds for no elements.
  if (storage::storage_edge_count(graph_backend(graph)) == 0) return false;
  return std::all_of(triples.begin(), triples.end(), [](const auto& triple) { return triple.count == 0; });
}

}  // namespace tessel::graph::io
