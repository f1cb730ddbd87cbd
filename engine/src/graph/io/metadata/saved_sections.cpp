/*
 * Translates storage mode names and fills in a record's sizes and checksums for the sections about
 * to be saved. record_saved_sections expects the final section bytes, since sizes and CRC-32
 * digests are taken from them as given.
 */
#include "codec/crc32.hpp"
#include "graph/io/metadata/file_metadata.hpp"

namespace tessel::graph::io::metadata {
namespace {

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) { return codec::crc32_update(0, bytes); }

}  // namespace

std::optional<StorageMode> parse_storage_mode(std::string_view name) {
  const auto mode = storage::parse_storage_mode(name);
  return mode ? std::optional<StorageMode>(*mode) : std::nullopt;
}

// An unset name means the default mode, but an unknown one is an error, so a graph is not opened
// in a mode it was not saved for.
std::expected<StorageMode, error::IoError> metadata_storage_mode(const FileMetadata& record) {
  if (!record.storage_mode) return StorageMode::Default;
  if (auto mode = parse_storage_mode(*record.storage_mode)) return *mode;
  return std::unexpected(error::IoError{
      error::IoErrorKind::InvalidData,
      "graph metadata records storage mode '" + *record.storage_mode +
          "', which this build does not recognise (known modes: 'memory', 'mapped', 'disk'). The graph was "
          "probably written by a newer tessel \xE2\x80\x94 upgrade tessel, or rebuild the graph from its source.",
      nullptr});
}

// The views borrow the buffers, so `sections` must outlive them. An absent buffer stays an empty
// optional, distinct from a present buffer of length 0.
std::array<SectionView, 8> optional_sections_as_slices(const OptionalSections& sections) {
  std::array<SectionView, 8> views;
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (sections.buffers[i]) views[i] = std::span<const std::uint8_t>(*sections.buffers[i]);
  }
  return views;
}

void record_saved_sections(FileMetadata& record, std::span<const std::uint8_t> topology,
                           std::span<const std::span<const std::uint8_t>> column_sections,
                           std::vector<PortableColumnSection> column_entries,
                           const std::array<SectionView, 8>& optional_sections,
                           std::optional<std::uint64_t> checkpoint_lsn) {
  record.section_digests.clear();
  record.section_digests.insert_or_assign("topology", crc32_of(topology));
  // Entries beyond the shorter list get no digest.
  const std::size_t paired = std::min(column_sections.size(), column_entries.size());
  for (std::size_t i = 0; i < paired; ++i) {
    // Reads the type names, so it must come before column_entries is moved away below.
    record.section_digests.insert_or_assign("columns:" + column_entries[i].type_name, crc32_of(column_sections[i]));
  }
  for (std::size_t i = 0; i < optional_sections.size(); ++i) {
    // An absent section resets its size to 0 and gets no digest; a present section of length 0 has
    // size 0 too, but does get one.
    record.*kOptionalSectionSizes[i] = optional_sections[i] ? optional_sections[i]->size() : 0;
    if (optional_sections[i]) {
      record.section_digests.insert_or_assign(std::string(kOptionalSectionNames[i]), crc32_of(*optional_sections[i]));
    }
  }
  record.topology_compressed_size = topology.size();
  record.column_sections = std::move(column_entries);
  // Without a new value the record keeps the one it already had.
  if (checkpoint_lsn) record.checkpoint_lsn = *checkpoint_lsn;
}

}  // namespace tessel::graph::io::metadata
