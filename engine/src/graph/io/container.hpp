#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "graph/io/metadata/file_metadata.hpp"
#include "graph/io/section_codec.hpp"

// The frame of a portable saved graph: a 13-byte head ("RGF", container version, codec tag, core data
// version, metadata length), the metadata block (JSON, then a CRC-32 over head and JSON for version 8)
// and the sections back to back, sized by the metadata.
namespace tessel::graph::io {

inline constexpr std::size_t kHeadBytes = 13;
inline constexpr std::uint8_t kContainerVersion = 8;
inline constexpr std::uint32_t kMaxCoreDataVersion = 4;
inline constexpr std::uint32_t kMaxMetadataBytes = 67'108'864;
inline constexpr std::size_t kMaxColumnSections = 1'000'000;

struct GraphFileHeader {
  std::uint8_t container_version = kContainerVersion;
  std::uint8_t codec_tag = kCodecTag;
  std::uint32_t core_data_version = 3;
  std::uint32_t metadata_length = 0;

  std::array<std::uint8_t, kHeadBytes> bytes() const;
  // The fields of a head of at least 13 bytes; the magic is not judged here.
  static GraphFileHeader parse(std::span<const std::uint8_t> head);
};

// "'<path>'": how messages quote a path.
std::string quoted_path(std::string_view path);

// The label ("v5" to "v8") of the first four bytes, or the refusal of their magic or version.
std::expected<std::string, IoError> check_container_version(std::span<const std::uint8_t> first4,
                                                            std::string_view quoted);

// For "v8" verifies the checksum and strips it; parses the JSON; bounds the column-section list.
std::expected<metadata::FileMetadata, IoError> parse_file_metadata(std::span<const std::uint8_t> head,
                                                          std::span<const std::uint8_t> block, std::string_view label);

// A private copy of the head and of as much of the metadata block as the file holds, so that parsing them
// never reads a file mapping directly; fails only when the mapping lost its pages to a truncation.
std::expected<std::vector<std::uint8_t>, IoError> copy_head_and_metadata(std::span<const std::uint8_t> file);

struct CheckedFile {
  GraphFileHeader header;
  metadata::FileMetadata metadata;
  std::uint64_t sections_offset = 0;
};

// The head and metadata checks that follow the version check, in the reader's order: head complete, codec
// tag, metadata length, core data version, metadata complete, metadata parsed, the two core data versions
// equal and the edge-embeddings rule.
std::expected<CheckedFile, IoError> check_head_and_metadata(std::span<const std::uint8_t> file, std::string_view label);

// The sections of one read, taken in file order: each a view of the file's bytes checked against its
// recorded digest.
// A section's bytes as stored, with its name and the CRC32 digest the metadata recorded for it, if any.
struct StoredSection {
  std::span<const std::uint8_t> bytes;
  std::string name;
  std::optional<std::uint32_t> digest;
};

// The CRC-32 of `bytes`, which may lie in a mapping that another writer cut short: none when its pages are gone.
std::optional<std::uint32_t> guarded_crc32(std::span<const std::uint8_t> bytes);

// The section's bytes against their recorded digest: none when they match (or none was recorded), else the
// corruption error, or the truncation error when a mapped file was cut short under the read.
std::optional<IoError> section_digest_error(const StoredSection& section);
// The same judgement of a section whose bytes' CRC-32 was taken already, as `computed`.
std::optional<IoError> section_digest_error(const StoredSection& section, std::uint32_t computed);

class SectionCursor {
 public:
  SectionCursor(std::span<const std::uint8_t> file, std::uint64_t offset,
                std::map<std::string, std::uint32_t, std::less<>> digests)
      : file_(file), offset_(offset), digests_(std::move(digests)) {}

  // The next section's bytes, checked against the file's length only; `section_digest_error` checks them
  // later, on whichever thread suits the caller.
  std::expected<StoredSection, IoError> read_section(std::uint64_t length, const std::string& name);
  std::uint64_t offset() const { return offset_; }

 private:
  std::span<const std::uint8_t> file_;
  std::uint64_t offset_;
  std::map<std::string, std::uint32_t, std::less<>> digests_;
};

// "0x" and eight lower-case hexadecimal digits.
std::string hex32(std::uint32_t value);

// (major, minor, patch) of a version text; a suffix from the first '-' or '+' is ignored.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> parse_semver(std::string_view text);

// "<n> B", "<n> KB", "<n> MB" (integer division) or "<x.y> GB".
std::string format_byte_size(std::uint64_t bytes);

}  // namespace tessel::graph::io
