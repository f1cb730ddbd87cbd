/*
 * Builds and checks the frame of a saved graph: the fixed head, the metadata block behind it and
 * the bounds and digests of the sections that follow. check_container_version comes first and
 * turns the version byte into a label; check_head_and_metadata takes that label, chooses the
 * checksum rule by it and returns the offset at which a SectionCursor can begin. The cursor only
 * cuts out views of the file, and section_digest_error judges their contents later. Bytes that may
 * lie in a file mapping are read through a guard, so a file cut short becomes an error value.
 * Failures travel as IoError results.
 */
#include "graph/io/container.hpp"

#include <charconv>
#include <cstdio>

#include "graph/io/mapping_guard.hpp"
#include "graph/storage/column_store/le_bytes.hpp"

namespace tessel::graph::io {
namespace {

using storage::column_store::load_le;

// Continues a sentence that the version 4 refusal has begun, hence the leading full stop.
const char* const kRetiredTail =
    ". This build reads Postcard persistence only. Open the artifact with tessel 0.13.4 and re-save or re-export it, "
    "then retry; alternatively rebuild it from the original source.";

// Shows bytes as hex and adds them as quoted text only if each one is printable ASCII, so control
// bytes never reach the message. "GIF8" gives 47 49 46 38 = "GIF8", while 50 4b 03 04 stays hex
// alone.
std::string first_bytes_text(std::span<const std::uint8_t> first) {
  std::string text;
  bool printable = true;
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Two digits and the terminator need three characters.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", first[i]);
    if (i > 0) text += ' ';
    text += hex;
    printable = printable && first[i] >= 0x20 && first[i] <= 0x7E;
  }
  if (printable) text += " = \"" + std::string(first.begin(), first.end()) + "\"";
  return text;
}

}  // namespace

// The inverse of parse: magic at offsets 0 to 2, container version at 3, codec tag at 4, core data
// version at 5 to 8 and metadata length at 9 to 12.
std::array<std::uint8_t, kHeadBytes> GraphFileHeader::bytes() const {
  std::array<std::uint8_t, kHeadBytes> out{'R', 'G', 'F', container_version, codec_tag};
  // Shifting fixes the order as lowest byte first whatever the host's byte order is. A
  // metadata_length of 300 (0x012c) is stored as 2c 01 00 00.
  for (int i = 0; i < 4; ++i) {
    out[5 + i] = static_cast<std::uint8_t>(core_data_version >> (8 * i));
    out[9 + i] = static_cast<std::uint8_t>(metadata_length >> (8 * i));
  }
  return out;
}

// Indexes without testing the size, so the callers here compare it with kHeadBytes first.
GraphFileHeader GraphFileHeader::parse(std::span<const std::uint8_t> head) {
  GraphFileHeader h;
  h.container_version = head[3];
  h.codec_tag = head[4];
  h.core_data_version = load_le<std::uint32_t>(head.data() + 5);
  h.metadata_length = load_le<std::uint32_t>(head.data() + 9);
  return h;
}

std::string quoted_path(std::string_view path) { return "'" + std::string(path) + "'"; }

// Needs at least four bytes. The magic is judged before the version, because the fourth byte means
// nothing in a file of another kind.
std::expected<std::string, IoError> check_container_version(std::span<const std::uint8_t> first4,
                                                            std::string_view quoted) {
  const bool magic = first4[0] == 'R' && first4[1] == 'G' && first4[2] == 'F';
  const unsigned version = first4[3];
  if (!magic) {
    return std::unexpected(invalid_data(
        std::string(quoted) + " is not a tessel graph: it does not start with the .tsl container magic \"RGF\" (first bytes: " +
        first_bytes_text(first4.first(4)) +
        "). Check the path — a disk-mode graph is a directory, not a file inside it, and every .tsl tessel has ever "
        "written begins with RGF."));
  }
  if (version == 3) {
    return std::unexpected(invalid_data(
        "tessel .tsl file format v3 is not supported by this binary. It predates the current RGF v5/Postcard "
        "container; the Value enum gained structured Node / Relationship / Path / List / Map variants, which changes "
        "the serialised property representation. Rebuild your graph from its original source (CSV, DataFrame, dataset "
        "loader) and save again, or downgrade tessel to the 0.9.x line if you need to read this file."));
  }
  if (version == 4) {
    return std::unexpected(invalid_data(std::string("Unsupported pre-0.14 bincode persistence: .tsl container v4") + kRetiredTail));
  }
  // Version 3 has its own refusal above, so this covers 0, 1 and 2.
  if (version < 3) {
    return std::unexpected(invalid_data(
        "Unrecognized .tsl container version " + std::to_string(version) + " in " + std::string(quoted) +
        ". This file was saved with an older version of tessel. Please rebuild the graph with the current version "
        "and save again."));
  }
  // The message spells the limit out as 8, so it has to change together with kContainerVersion.
  if (version > kContainerVersion) {
    return std::unexpected(invalid_data("File uses .tsl container version " + std::to_string(version) +
                                        ", but this library only supports up to version 8. Please upgrade tessel."));
  }
  // Only 5 to 8 get this far. The text is more than a display name: parse_file_metadata compares
  // it with "v8" to decide whether a checksum is present.
  return "v" + std::to_string(version);
}

// Pads with zeros to a fixed width, so 255 becomes 0x000000ff and stored and computed values line
// up in messages.
std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

std::expected<metadata::FileMetadata, IoError> parse_file_metadata(std::span<const std::uint8_t> head,
                                                          std::span<const std::uint8_t> block, std::string_view label) {
  std::span<const std::uint8_t> json = block;
  // For the other labels the whole block is JSON and nothing is verified here.
  if (label == "v8") {
    // Without this test the subtraction below would wrap around for a block of fewer than four
    // bytes.
    if (block.size() < 4) {
      return std::unexpected(invalid_data(std::string(label) + " metadata is too short to hold its checksum — the file is corrupt"));
    }
    // The checksum is the last four bytes: in a block of 104 bytes the JSON takes 100 and the
    // stored value begins at offset 100.
    json = block.first(block.size() - 4);
    const std::uint32_t stored = load_le<std::uint32_t>(block.data() + json.size());
    // The second call continues from the first one's result, so one value covers the head and the
    // JSON, and a changed head field is noticed too. The checksum bytes themselves stay out of it.
    const std::uint32_t computed = crc32_update(crc32_update(0, head.first(kHeadBytes)), json);
    if (stored != computed) {
      return std::unexpected(invalid_data(std::string(label) + " header/metadata checksum mismatch (stored " + hex32(stored) +
                                          ", computed " + hex32(computed) +
                                          ") — the file is corrupt. Restore it from a backup or rebuild the graph from its source."));
    }
  }
  auto parsed = metadata::parse_file_metadata_json(
      std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
  if (!parsed) {
    return std::unexpected(
        IoError{IoErrorKind::Other, "failed to parse " + std::string(label) + " metadata: " + parsed.error().text(), nullptr});
  }
  // The count comes from the file, so it is bounded before the list is handed on; exactly
  // kMaxColumnSections entries still pass.
  if (parsed->column_sections.size() > kMaxColumnSections) {
    return std::unexpected(invalid_data(std::string(label) + " metadata declares too many column sections"));
  }
  return std::move(*parsed);
}

// Works in two steps because the head has to be read before the metadata's length is known. A
// short file or an excessive length yields a shorter copy, not an error, and
// check_head_and_metadata then gives the precise refusal. With a 50-byte file whose head announces
// 100 bytes of metadata, all 50 are copied.
std::expected<std::vector<std::uint8_t>, IoError> copy_head_and_metadata(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> copy(std::min<std::size_t>(file.size(), kHeadBytes));
  if (!guarded_copy(copy.data(), file.data(), copy.size())) return std::unexpected(truncated_while_reading());
  if (copy.size() < kHeadBytes) return copy;
  const std::uint32_t length = GraphFileHeader::parse(copy).metadata_length;
  if (length > kMaxMetadataBytes) return copy;  // refused on its length alone
  const std::size_t total = std::min<std::size_t>(file.size(), kHeadBytes + std::size_t{length});
  // Growing the vector keeps the 13 head bytes, so only the metadata is copied below.
  copy.resize(total);
  if (!guarded_copy(copy.data() + kHeadBytes, file.data() + kHeadBytes, total - kHeadBytes)) {
    return std::unexpected(truncated_while_reading());
  }
  return copy;
}

// Does not look at the container version byte, so check_container_version must have accepted the
// file and supplied the label.
std::expected<CheckedFile, IoError> check_head_and_metadata(std::span<const std::uint8_t> file, std::string_view label) {
  const std::string l(label);
  if (file.size() < kHeadBytes) return std::unexpected(invalid_data(l + " file is truncated — header incomplete"));
  CheckedFile checked;
  checked.header = GraphFileHeader::parse(file);
  const GraphFileHeader& h = checked.header;
  if (h.codec_tag != kCodecTag) {
    return std::unexpected(invalid_data(l + " header has an invalid codec tag: " +
                                        codec::CodecError{codec::codec_failure::UnknownVersion{h.codec_tag}}.message()));
  }
  // Tested before the file's size, so an excessive length is reported as such and not as a
  // truncated file. The message repeats the limit as digits.
  if (h.metadata_length > kMaxMetadataBytes) {
    return std::unexpected(invalid_data(l + " metadata is " + std::to_string(h.metadata_length) + " bytes; limit is 67108864"));
  }
  if (h.core_data_version > kMaxCoreDataVersion) {
    return std::unexpected(invalid_data("File uses core data version " + std::to_string(h.core_data_version) +
                                        " but this library only supports up to version 4. Please upgrade tessel."));
  }
  // The sum is taken in 64 bits, and passing this test is what keeps the subspan below within the
  // file.
  if (file.size() < kHeadBytes + std::uint64_t{h.metadata_length}) {
    return std::unexpected(invalid_data(l + " file is truncated — metadata incomplete"));
  }
  auto metadata = parse_file_metadata(file.first(kHeadBytes), file.subspan(kHeadBytes, h.metadata_length), label);
  if (!metadata) return std::unexpected(metadata.error());
  checked.metadata = std::move(*metadata);
  // The version is stored both in the head and in the JSON, and the section rules below rely on
  // the two being equal.
  if (checked.metadata.core_data_version != h.core_data_version) {
    return std::unexpected(invalid_data("portable header and metadata core-data versions disagree"));
  }
  // Version 4 and a non-empty edge_embeddings section imply each other: version 3 with size 0
  // passes, version 3 with size 10 and version 4 with size 0 are refused.
  const bool edge_embeddings = checked.metadata.edge_embeddings_compressed_size != 0;
  if (h.core_data_version == 4 && !edge_embeddings) {
    return std::unexpected(invalid_data("core data version 4 requires a non-empty edge_embeddings section"));
  }
  if (edge_embeddings && h.core_data_version != 4) {
    return std::unexpected(invalid_data("edge_embeddings section requires core data version 4"));
  }
  // The metadata length includes the version 8 checksum, so nothing more is skipped: a length of
  // 100 puts the first section at 113.
  checked.sections_offset = kHeadBytes + std::uint64_t{h.metadata_length};
  return checked;
}

// Sections lie back to back, so calls must follow the file's order. The offset moves only on
// success.
std::expected<StoredSection, IoError> SectionCursor::read_section(std::uint64_t length, const std::string& name) {
  std::uint64_t end = 0;
  // The length comes from the metadata; a sum that wrapped around could pass the size test below.
  if (__builtin_add_overflow(offset_, length, &end)) return std::unexpected(invalid_data(name + " section offset overflow"));
  if (end > file_.size()) {
    return std::unexpected(invalid_data("file is truncated — " + name + " section needs " + std::to_string(length) +
                                        " bytes at offset " + std::to_string(offset_)));
  }
  // The view borrows the file's bytes, which must outlive the section.
  StoredSection section{file_.subspan(static_cast<std::size_t>(offset_), static_cast<std::size_t>(length)), name,
                        std::nullopt};
  if (auto recorded = digests_.find(name); recorded != digests_.end()) section.digest = recorded->second;
  offset_ = end;
  return section;
}

// Zero is a possible CRC, so lost pages are reported by an empty optional and not by a special
// value.
std::optional<std::uint32_t> guarded_crc32(std::span<const std::uint8_t> bytes) {
  struct Crc {
    std::span<const std::uint8_t> bytes;
    std::uint32_t value;
  } crc{bytes, 0};
  // The lambda captures nothing; its input and result travel through the pointer to the local
  // struct.
  if (!run_mapping_guarded([](void* c) {
        auto* args = static_cast<Crc*>(c);
        args->value = crc32_update(0, args->bytes);
      }, &crc)) {
    return std::nullopt;
  }
  return crc.value;
}

std::optional<IoError> section_digest_error(const StoredSection& section) {
  // A section without a recorded digest is accepted without reading its bytes.
  if (!section.digest) return std::nullopt;
  // The first read of a mapped section's pages: where another writer cut the file short since it was
  // measured, this is where it shows.
  const auto crc = guarded_crc32(section.bytes);
  if (!crc) return truncated_while_reading();
  return section_digest_error(section, *crc);
}

std::optional<IoError> section_digest_error(const StoredSection& section, std::uint32_t computed) {
  // The missing digest is tested first because the comparison dereferences it.
  if (!section.digest || computed == *section.digest) return std::nullopt;
  return invalid_data("the '" + section.name +
                      "' section of this .tsl file is corrupt — it does not match the CRC32 digest recorded when the "
                      "file was written (recorded " + hex32(*section.digest) + ", computed " + hex32(computed) +
                      "). Restore the file from a backup or rebuild the graph from its source.");
}

std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> parse_semver(std::string_view text) {
  text = text.substr(0, text.find_first_of("-+"));
  std::uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    // The last part takes all the remaining text, so anything extra ends up in the digit test.
    const std::size_t dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    // After the digit test, what can still fail is the range: 4294967296 does not fit in 32 bits.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    text.remove_prefix(i < 2 ? dot + 1 : dot);
  }
  return std::tuple{parts[0], parts[1], parts[2]};
}

// The unit is chosen from the exact count and the quotient is cut off, so 1048575 gives "1023 KB",
// not "1 MB".
std::string format_byte_size(std::uint64_t n) {
  if (n < 1024) return std::to_string(n) + " B";
  if (n < 1'048'576) return std::to_string(n / 1024) + " KB";
  if (n < 1'073'741'824) return std::to_string(n / 1'048'576) + " MB";
  char text[48];
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(n) / 1'073'741'824.0);
  return text;
}

}  // namespace tessel::graph::io
