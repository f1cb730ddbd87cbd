/*
 * Encodes two metadata maps, one for node types and one for connection types, as compressed binary
 * files, and decodes them again from content that is already decompressed. Both writers fill a
 * SidecarWriter, whose constructor lays down the head, and hand it to one shared function that
 * compresses and stores it. Both readers check the head first, then walk the records with a
 * SidecarReader that starts just behind it. Records carry no field tags or total length, so writer
 * and reader must handle the fields in exactly the same order.
 */
#include "graph/io/file/type_metadata_sidecars.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/io/file/disk_sidecar_frame.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::io {
namespace {

constexpr std::uint8_t kNodeMagic[8] = {'T', 'S', 'L', 'N', 'T', 'M', '1', 0};
constexpr std::uint8_t kConnectionMagic[8] = {'T', 'S', 'L', 'C', 'T', 'M', '1', 0};
constexpr std::uint32_t kVersion = 1;
// Magic 8, version 4 and record count 4 bytes; the first record follows directly.
constexpr std::size_t kHead = 16;
// The content grows from this size; most graphs' metadata fits in it.
constexpr std::size_t kInitialBuffer = std::size_t{64} << 10;

// Little-endian u32s and length-prefixed strings, appended.
class SidecarWriter {
 public:
  // The count goes in before any record and is not corrected later, so the caller must append
  // exactly that many records.
  explicit SidecarWriter(const std::uint8_t (&magic)[8], std::size_t count) {
    bytes_.reserve(kInitialBuffer);
    bytes_.insert(bytes_.end(), std::begin(magic), std::end(magic));
    u32(kVersion);
    u32(static_cast<std::uint32_t>(count));
  }
  void u32(std::uint32_t value) {
    storage::column_store::append_le<std::uint32_t>(bytes_, value);
  }
  // The length counts bytes, not characters, and no terminator is written: "int" becomes 3, 0, 0,
  // 0 and its three letters.
  void string(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The views point into the set's own strings, so the set must outlive the result and stay
// unchanged. Sorting makes the output independent of the set's iteration order.
template <typename Set>
std::vector<std::string_view> sorted_names(const Set& names) {
  std::vector<std::string_view> out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

// The label names the content in a compression error, the file name in a write error.
std::expected<void, std::string> write_sidecar(const std::filesystem::path& dir, const char* file, std::string_view label,
                                               const SidecarWriter& content) {
  auto compressed = compress_sidecar(content.bytes());
  if (!compressed) return std::unexpected(std::string(label) + " compression failed: " + compressed.error().message);
  const std::string_view bytes(reinterpret_cast<const char*>(compressed->data()), compressed->size());
  if (auto written = storage::disk::replace_file_through_sibling(dir / file, bytes); !written) {
    return std::unexpected(std::string("Failed to write ") + file + ": " + written.error().message);
  }
  return {};
}

// A cursor through decompressed content; every read checks the bytes left.
class SidecarReader {
 public:
  // The content must hold at least the 16 bytes of the head, or the subtractions of the cursor
  // from the size would wrap. The callers ensure this by testing has_head first.
  explicit SidecarReader(std::span<const std::uint8_t> bytes) : bytes_(bytes), at_(kHead) {}

  std::expected<std::uint32_t, IoError> u32() {
    if (bytes_.size() - at_ < 4) return std::unexpected(invalid_data("metadata sidecar truncated"));
    const auto value = storage::column_store::load_le_at<std::uint32_t>(bytes_, at_);
    at_ += 4;
    return value;
  }
  std::expected<std::string, IoError> string() {
    auto length = u32();
    if (!length) return std::unexpected(length.error());
    // The cursor never passes the end, so the bytes left cannot wrap. With 20 bytes of content, a
    // length of 5 read at 16 leaves 0 bytes and is refused before any are copied.
    if (bytes_.size() - at_ < *length) return std::unexpected(invalid_data("metadata sidecar string truncated"));
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), *length);
    // Every string is checked here, dtypes as well as names.
    if (const auto fault = text::utf8_check(text)) {
      return std::unexpected(IoError{IoErrorKind::Other, text::utf8_error_text(*fault), nullptr});
    }
    at_ += *length;
    return text;
  }
  // `count` pairs of texts (a property name and its dtype) into `pairs`; of a repeated name the later is kept.
  template <typename Map>
  std::expected<void, IoError> pairs(std::uint32_t count, Map& pairs) {
    for (std::uint32_t i = 0; i < count; ++i) {
      auto name = string();
      if (!name) return std::unexpected(name.error());
      auto text = string();
      if (!text) return std::unexpected(text.error());
      pairs.insert_or_assign(std::move(*name), std::move(*text));
    }
    return {};
  }
  // A count of records of at least `min_bytes` each, bounded by what is left so that no count reserves more
  // than the content could hold.
  std::size_t reservable(std::uint32_t count, std::size_t min_bytes) const {
    // With 100 bytes left and 8 per record, a count of 1000000 reserves only 12. This limits the
    // reservation alone; the reading loop still runs to the full count and fails once the bytes
    // run out.
    return std::min<std::size_t>(count, (bytes_.size() - at_) / min_bytes);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
};

// Whether the content begins with this file's head: the magic and version 1.
bool has_head(std::span<const std::uint8_t> content, const std::uint8_t (&magic)[8]) {
  if (content.size() < kHead || std::memcmp(content.data(), magic, sizeof magic) != 0) return false;
  // Version 1 in little-endian order is 1, 0, 0, 0. All four bytes are compared, so 257 (1, 1, 0,
  // 0) does not pass for it.
  return content[8] == kVersion && content[9] == 0 && content[10] == 0 && content[11] == 0;
}

// Needs content that has passed has_head. Bytes 2, 1, 0, 0 give 2 + 256 = 258.
std::uint32_t record_count(std::span<const std::uint8_t> content) {
  return std::uint32_t{content[12]} | std::uint32_t{content[13]} << 8 | std::uint32_t{content[14]} << 16 |
         std::uint32_t{content[15]} << 24;
}

}  // namespace

std::expected<void, std::string> write_node_type_metadata_sidecar(const std::filesystem::path& dir,
                                                                  const dir_graph::NodeTypeMetadata& metadata) {
  if (metadata.empty()) return {};
  // The maps are ordered by name already.
  SidecarWriter out(kNodeMagic, metadata.size());
  // A type "A" with one property "x" of dtype "int" takes 5 + 4 + 5 + 7 = 21 bytes: name, property
  // count, then the pair.
  for (const auto& [type, properties] : metadata) {
    out.string(type);
    out.u32(static_cast<std::uint32_t>(properties.size()));
    for (const auto& [property, dtype] : properties) {
      out.string(property);
      out.string(dtype);
    }
  }
  return write_sidecar(dir, kNodeTypeMetadataFile, "node_type_metadata", out);
}

std::expected<void, std::string> write_connection_type_metadata_sidecar(const std::filesystem::path& dir,
                                                                        const dir_graph::ConnectionTypeMetadata& metadata) {
  if (metadata.empty()) return {};
  SidecarWriter out(kConnectionMagic, metadata.size());
  for (const auto& [connection, info] : metadata) {
    out.string(connection);
    // Source types come before target types, as the reader expects. An empty set is still written,
    // as a count of 0, because the reader takes both counts unconditionally.
    for (const auto* ends : {&info.source_types, &info.target_types}) {
      const auto names = sorted_names(*ends);
      out.u32(static_cast<std::uint32_t>(names.size()));
      for (const std::string_view name : names) out.string(name);
    }
    // Views into the map, sorted by property name, so equal metadata gives equal bytes whatever
    // order the map iterates in.
    std::vector<std::pair<std::string_view, std::string_view>> properties(info.property_types.begin(),
                                                                          info.property_types.end());
    std::sort(properties.begin(), properties.end());
    out.u32(static_cast<std::uint32_t>(properties.size()));
    for (const auto& [property, dtype] : properties) {
      out.string(property);
      out.string(dtype);
    }
  }
  return write_sidecar(dir, kConnectionTypeMetadataFile, "connection_type_metadata", out);
}

std::expected<std::optional<dir_graph::NodeTypeMetadata>, IoError> read_node_type_metadata_sidecar(
    std::span<const std::uint8_t> content) {
  if (!has_head(content, kNodeMagic)) return std::nullopt;
  SidecarReader in(content);
  dir_graph::NodeTypeMetadata metadata;
  // Each record consumes at least 8 bytes, a name length and a property count, so a count larger
  // than the content supports ends in a truncation error.
  for (std::uint32_t type = 0, types = record_count(content); type < types; ++type) {
    auto name = in.string();
    if (!name) return std::unexpected(name.error());
    auto count = in.u32();
    if (!count) return std::unexpected(count.error());
    std::map<std::string, std::string, std::less<>> properties;
    if (auto read = in.pairs(*count, properties); !read) return std::unexpected(read.error());
    // A repeated type replaces the earlier record whole; their properties are not merged.
    metadata.insert_or_assign(std::move(*name), std::move(properties));
  }
  return metadata;
}

std::expected<std::optional<dir_graph::ConnectionTypeMetadata>, IoError> read_connection_type_metadata_sidecar(
    std::span<const std::uint8_t> content) {
  if (!has_head(content, kConnectionMagic)) return std::nullopt;
  SidecarReader in(content);
  dir_graph::ConnectionTypeMetadata metadata;
  // Each name of a set takes at least its 4-byte length; each property pair two of them.
  for (std::uint32_t entry = 0, entries = record_count(content); entry < entries; ++entry) {
    auto name = in.string();
    if (!name) return std::unexpected(name.error());
    dir_graph::ConnectionTypeInfo info;
    for (auto* ends : {&info.source_types, &info.target_types}) {
      auto count = in.u32();
      if (!count) return std::unexpected(count.error());
      ends->reserve(in.reservable(*count, 4));
      for (std::uint32_t i = 0; i < *count; ++i) {
        auto end = in.string();
        if (!end) return std::unexpected(end.error());
        // A name repeated within the set is simply absorbed.
        ends->insert(std::move(*end));
      }
    }
    auto count = in.u32();
    if (!count) return std::unexpected(count.error());
    info.property_types.reserve(in.reservable(*count, 8));
    if (auto read = in.pairs(*count, info.property_types); !read) return std::unexpected(read.error());
    metadata.insert_or_assign(std::move(*name), std::move(info));
  }
  return metadata;
}

}  // namespace tessel::graph::io
