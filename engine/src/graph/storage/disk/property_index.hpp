#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mapped_file.hpp"
#include "graph/storage/scan/shared_property_index.hpp"

// A persisted property index: text keys to node indices, kept as four files inside a generation directory,
// written once in full, checked completely when opened and then read in place from read-only mappings.
namespace tessel::graph::storage::disk {

using mapped::IoError;

enum class PropertyIndexKind : std::uint8_t { Typed = 0, Global = 1 };

// What a bundle covers: one (node type, property) pair, or one property over every node type.
struct PropertyIndexIdentity {
  PropertyIndexKind kind = PropertyIndexKind::Typed;
  std::optional<std::string> node_type;  // present exactly for Typed
  std::string property;

  static PropertyIndexIdentity typed(std::string node_type, std::string property) {
    return {PropertyIndexKind::Typed, std::move(node_type), std::move(property)};
  }
  static PropertyIndexIdentity global(std::string property) {
    return {PropertyIndexKind::Global, std::nullopt, std::move(property)};
  }
  friend bool operator==(const PropertyIndexIdentity&, const PropertyIndexIdentity&) = default;
};

inline constexpr std::string_view kTypedBundlePrefix = "property_index_v2_";
inline constexpr std::string_view kGlobalBundlePrefix = "global_index_v2_";
// The metadata file of a current-form bundle is never larger than this.
inline constexpr std::uint64_t kBundleMetaLimit = 0x100000;

// The four member files of a bundle, always handled in this order.
struct BundlePaths {
  std::filesystem::path meta;
  std::filesystem::path keys;
  std::filesystem::path offsets;
  std::filesystem::path ids;
};

// The 64 lowercase hexadecimal digits of the identity's SHA-256 digest (the lengths of both names are part
// of the digested bytes, so ("ab", "c") and ("a", "bc") differ).
std::string property_index_identity_digest(const PropertyIndexIdentity& identity);
// `prefix` followed by the identity's digest: the stem of a current-form bundle.
std::string property_index_v2_identity(std::string_view prefix, const PropertyIndexIdentity& identity);
// Every ASCII letter, digit, '-' and '_' of the name kept, anything else (each byte of a non-ASCII character
// counted once per character) one '_': the name part of a legacy stem.
std::string legacy_name_part(std::string_view name);
BundlePaths bundle_member_paths(const std::filesystem::path& directory, std::string_view stem);
// The current-form bundle of a typed index, then its legacy form: the files a typed index may occupy.
std::vector<std::filesystem::path> typed_index_bundle_paths(const std::filesystem::path& directory,
                                                            std::string_view node_type, std::string_view property);

// The CRC-32 of each data file, as a checksummed metadata record carries them.
struct BundleChecksums {
  std::uint32_t keys = 0;
  std::uint32_t offsets = 0;
  std::uint32_t ids = 0;
};

struct PropertyIndexMeta {
  PropertyIndexIdentity identity;
  std::uint64_t entry_count = 0;
  std::uint64_t key_bytes = 0;
  // Absent in a record of the older current form, which is served on its order checks alone.
  std::optional<BundleChecksums> checksums;
};

// An opened bundle: immutable, shared between the graph and the lookups that run on it, usable after its
// files are removed.
class DiskPropertyIndex {
 public:
  std::uint64_t entry_count() const { return count_; }
  // The key bytes of entry i (i below the entry count).
  std::string_view key_at(std::uint64_t i) const;
  std::uint32_t node_at(std::uint64_t i) const;
  // The node indices stored under exactly `key`, ascending; empty when the key is absent.
  std::vector<std::uint32_t> lookup_exact(std::string_view key) const;
  // The node indices of every entry whose key starts with `prefix`, in entry order.
  std::vector<std::uint32_t> lookup_prefix(std::string_view prefix) const;

  // The bytes of the metadata file as read, and the mapped data files (null for an empty file): a save that
  // keeps the index unchanged writes the one and links the others.
  const std::string& meta_bytes() const { return meta_; }
  const std::shared_ptr<const mapped::MappedFile>& keys_file() const { return keys_; }
  const std::shared_ptr<const mapped::MappedFile>& offsets_file() const { return offsets_; }
  const std::shared_ptr<const mapped::MappedFile>& ids_file() const { return ids_; }
  std::uint64_t key_bytes() const { return key_bytes_; }

 private:
  friend std::expected<std::optional<std::shared_ptr<const DiskPropertyIndex>>, IoError> disk_property_index_read(
      const BundlePaths& paths, const std::optional<PropertyIndexIdentity>& expected);
  friend std::expected<std::string, IoError> property_index_checksummed_meta(const DiskPropertyIndex& index);
  std::uint64_t first_not_below(std::string_view probe) const;
  std::uint64_t offset_at(std::uint64_t i) const;

  std::uint64_t count_ = 0;
  std::uint64_t key_bytes_ = 0;
  std::optional<BundleChecksums> checksums_;
  std::string meta_;
  std::shared_ptr<const mapped::MappedFile> keys_;
  std::shared_ptr<const mapped::MappedFile> offsets_;
  std::shared_ptr<const mapped::MappedFile> ids_;
};

// Absent (none), an opened index, or the error that refused the bundle.
using PropertyIndexRead = std::expected<std::optional<SharedPropertyIndex>, IoError>;

// Writes a bundle of the entries (in any order; the texts must outlive the call) into fresh files at the paths, then opens it again with the
// identity as expected identity. Errors: "invalid property index: key byte count overflow", "node type name
// is too long", "property name is too long", "freshly written property index files disappeared", the
// reader's refusals and the file system's errors.
std::expected<SharedPropertyIndex, IoError> disk_property_index_write(
    const BundlePaths& paths, std::vector<std::pair<std::string_view, std::uint32_t>> entries,
    const PropertyIndexIdentity& identity);

// Reads and checks a bundle: the current form when an identity is expected, the legacy form (16-byte
// metadata) otherwise. A member that does not exist makes the bundle absent; every content fault is an
// invalid-data error "invalid property index: <what>", a data file that its record's checksum does not
// match included ("keys file checksum does not match", likewise "offsets" and "ids").
PropertyIndexRead disk_property_index_read(const BundlePaths& paths, const std::optional<PropertyIndexIdentity>& expected);

// The current-form typed bundle of the identity in the directory, else its legacy form; an error of the
// current-form read is returned and does not fall back.
PropertyIndexRead open_typed_property_index(const std::filesystem::path& directory, std::string_view node_type,
                                            std::string_view property);

// The current-form global bundle of the property in the directory (stem "global_index_v2_" and the digest
// of its global identity), else the legacy one ("global_index_" and the property's legacy name part); an
// error of the current-form read is returned and does not fall back.
PropertyIndexRead open_global_property_index(const std::filesystem::path& directory, std::string_view property);

// The members of the current-form global bundle of the property in the directory.
BundlePaths global_index_bundle_paths(const std::filesystem::path& directory, std::string_view property);

// The properties of every current-form global metadata file in the directory that is a regular file,
// ascending, without repeats; an absent directory gives none. A typed record under a global name fails the
// directory with "invalid property index: global filename contains typed metadata"; a listing or parse
// failure fails it likewise.
std::expected<std::vector<std::string>, IoError> global_index_v2_scan_dir(const std::filesystem::path& directory);

// The metadata record of an opened current-form bundle with the checksums of its data files: its own record
// when it carries them, else the older record under the checksummed form with the checksums of the mapped
// files (whose every entry the open checked). A legacy bundle has no such record.
std::expected<std::string, IoError> property_index_checksummed_meta(const DiskPropertyIndex& index);

// The checked content of a current-form metadata file (either version).
std::expected<PropertyIndexMeta, IoError> property_index_v2_meta_parse(const std::filesystem::path& path);

// The identities of every current-form typed metadata file in the directory, sorted by node type then
// property, without repeats; an absent directory gives none.
std::expected<std::vector<PropertyIndexIdentity>, IoError> property_index_v2_scan_dir(const std::filesystem::path& directory);

}  // namespace tessel::graph::storage::disk
