/*
 * Turns the record of a disk graph into JSON text and back, and guards what is read. Writing goes
 * from the struct to ordered text, through a seal, to a flushed sibling renamed into place.
 * Reading takes the same path backwards: a bounded read, a strict parse into the struct, then the
 * check of the seal. Versions and array checksums are separate checks, which a caller makes on the
 * parsed record with the functions at the end.
 */
#include "graph/storage/disk/disk_graph_meta.hpp"

#include <unistd.h>

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <system_error>

#include "codec/json/sealed_object.hpp"
#include "graph/storage/disk/json_record_fields.hpp"
#include "graph/storage/disk/writer_lock.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::storage::disk {
namespace {

using Json = nlohmann::json;

// A position in this table is the field's number everywhere: in meta_field_required, in the switch
// of assign_meta_field and in the array form of the record. Inserting or moving a name shifts all
// three, and changes the meaning of array records already written. The count also stands in the
// "19 elements" text of the parse. The member "file_checksums" is not listed, because the array
// form has no place for it.
constexpr std::array<std::string_view, 19> kMetaFields = {
    "serde_codec_version", "node_count",      "node_slots_len",         "edge_count",
    "next_edge_idx",       "out_offsets_len", "out_edges_len",          "in_offsets_len",
    "in_edges_len",        "edge_endpoints_len", "free_node_slots",     "free_edge_slots",
    "csr_sorted_by_type",  "has_tombstones",  "edge_properties_format", "edge_properties_meta",
    "csr_layout_version",  "sealed_nodes_bound", "disk_format"};
// Fields 1 to 11 (by index) must be given; the others take their defaults.
constexpr bool meta_field_required(std::size_t index) { return index >= 1 && index <= 11; }

using json_record_fields::backticked;
using json_record_fields::unsigned_field;

// The numbers 0 and 1 are refused too; only JSON true and false pass.
std::expected<bool, std::string> bool_field(const Json& value, std::string_view name) {
  if (!value.is_boolean()) return std::unexpected("invalid value for " + backticked(name) + ": expected a boolean, found " + value.dump());
  return value.get<bool>();
}

// One bad element refuses the whole list, with the error under the list's name. Order and repeated
// values are kept as they stand; nothing here compares the slots with the recorded lengths.
std::expected<std::vector<std::uint32_t>, std::string> list_field(const Json& value, std::string_view name) {
  if (!value.is_array()) return std::unexpected("invalid value for " + backticked(name) + ": expected a sequence");
  std::vector<std::uint32_t> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto number = unsigned_field<std::uint32_t>(element, name);
    if (!number) return std::unexpected(number.error());
    out.push_back(*number);
  }
  return out;
}

// Takes the same two forms as the whole record, by name or by position. The field may be left out
// of the record, but once given it needs both values: {"offsets_len": 5} fails with "missing field
// `heap_len`", and [5] stores 5 and then fails with "invalid length 1". Further members or
// elements are ignored.
std::expected<EdgePropertyStoreMeta, std::string> prop_meta_field(const Json& value) {
  EdgePropertyStoreMeta meta;
  const std::array<std::string_view, 2> names{"offsets_len", "heap_len"};
  // Parallel to names: the value found under names[i] goes to targets[i], so the two arrays must
  // keep the same order.
  std::array<std::uint64_t*, 2> targets{&meta.offsets_len, &meta.heap_len};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Json* member = nullptr;
    if (value.is_object()) {
      const auto found = value.find(std::string(names[i]));
      if (found != value.end()) member = &*found;
    } else if (value.is_array()) {
      if (i < value.size()) member = &value[i];
    } else {
      return std::unexpected("invalid value for `edge_properties_meta`: expected struct EdgePropertyStoreMeta");
    }
    if (member == nullptr) {
      if (value.is_object()) return std::unexpected("missing field " + backticked(names[i]));
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct EdgePropertyStoreMeta with 2 elements");
    }
    auto number = unsigned_field<std::uint64_t>(*member, names[i]);
    if (!number) return std::unexpected(number.error());
    *targets[i] = *number;
  }
  return meta;
}

// File names are taken as they come, without a check against the known arrays. A name that no
// array is looked up under has no effect on the checks, but is written out again with the record.
std::expected<std::map<std::string, std::uint32_t, std::less<>>, std::string> checksums_field(const Json& value) {
  if (!value.is_object()) return std::unexpected(std::string("invalid value for `file_checksums`: expected a map"));
  std::map<std::string, std::uint32_t, std::less<>> out;
  for (const auto& [name, crc] : value.items()) {
    auto number = unsigned_field<std::uint32_t>(crc, "file_checksums");
    if (!number) return std::unexpected(number.error());
    out.emplace(name, *number);
  }
  return out;
}

// The result reads the other way round from an expected: a value is the error text, and nullopt
// means the target was set. On failure the target keeps what it had.
template <class T>
std::optional<std::string> store(std::expected<T, std::string> parsed, T& target) {
  if (!parsed) return parsed.error();
  target = std::move(*parsed);
  return std::nullopt;
}

// Each case reads with the width of its struct member, so the type here must change along with the
// member's. The default stands for index 18, the last one of kMetaFields; the callers pass no
// index beyond the table.
std::optional<std::string> assign_meta_field(DiskGraphMeta& meta, std::size_t index, const Json& value) {
  const std::string_view name = kMetaFields[index];
  switch (index) {
    case 0: return store(unsigned_field<std::uint8_t>(value, name), meta.serde_codec_version);
    case 1: return store(unsigned_field<std::uint64_t>(value, name), meta.node_count);
    case 2: return store(unsigned_field<std::uint64_t>(value, name), meta.node_slots_len);
    case 3: return store(unsigned_field<std::uint64_t>(value, name), meta.edge_count);
    case 4: return store(unsigned_field<std::uint32_t>(value, name), meta.next_edge_idx);
    case 5: return store(unsigned_field<std::uint64_t>(value, name), meta.out_offsets_len);
    case 6: return store(unsigned_field<std::uint64_t>(value, name), meta.out_edges_len);
    case 7: return store(unsigned_field<std::uint64_t>(value, name), meta.in_offsets_len);
    case 8: return store(unsigned_field<std::uint64_t>(value, name), meta.in_edges_len);
    case 9: return store(unsigned_field<std::uint64_t>(value, name), meta.edge_endpoints_len);
    case 10: return store(list_field(value, name), meta.free_node_slots);
    case 11: return store(list_field(value, name), meta.free_edge_slots);
    case 12: return store(bool_field(value, name), meta.csr_sorted_by_type);
    case 13: return store(bool_field(value, name), meta.has_tombstones);
    case 14: return store(unsigned_field<std::uint8_t>(value, name), meta.edge_properties_format);
    case 15: return store(prop_meta_field(value), meta.edge_properties_meta);
    case 16: return store(unsigned_field<std::uint8_t>(value, name), meta.csr_layout_version);
    case 17: return store(unsigned_field<std::uint32_t>(value, name), meta.sealed_nodes_bound);
    default: return store(unsigned_field<std::uint8_t>(value, name), meta.disk_format);
  }
}

}  // namespace

// Absent optional fields keep the defaults of the struct, so a record without "has_tombstones"
// reads as having them. Object members with unknown names are ignored. Missing fields are reported
// in table order: an empty object fails on `node_count`, the first required one.
std::expected<DiskGraphMeta, std::string> disk_graph_meta_parse(std::string_view text) {
  // The document form overwrites a repeated member silently; the keys of every object are watched while
  // parsing so that the first repetition is refused instead.
  std::vector<std::set<std::string>> open_objects;
  // Holds the first repeated name only; later ones are not recorded.
  std::optional<std::string> duplicate;
  // One set of names is kept for each object still open, so equal names clash only within the same
  // object. In {"a": 1, "b": {"a": 2}, "a": 3} the inner "a" goes into a second set, dropped when
  // that object ends, and the last "a" meets the first one in the outer set. The callback returns
  // true throughout, so it filters nothing out of the document.
  const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == Json::parse_event_t::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == Json::parse_event_t::key && !open_objects.empty() && !duplicate) {
      auto key = parsed.get<std::string>();
      if (!open_objects.back().insert(key).second) duplicate = key;
    }
    return true;
  };
  Json document;
  try {
    document = Json::parse(text.begin(), text.end(), watch);
  } catch (const Json::exception& failure) {
    return std::unexpected(std::string(failure.what()));
  }
  // Looked at only after the parse has succeeded, so a text that is both malformed and repetitive
  // gets the syntax error.
  if (duplicate) return std::unexpected("duplicate field " + backticked(*duplicate));
  DiskGraphMeta meta;
  if (document.is_object()) {
    for (std::size_t i = 0; i < kMetaFields.size(); ++i) {
      const auto found = document.find(std::string(kMetaFields[i]));
      if (found == document.end()) {
        if (meta_field_required(i)) return std::unexpected("missing field " + backticked(kMetaFields[i]));
        continue;
      }
      if (auto failure = assign_meta_field(meta, i, *found)) return std::unexpected(*failure);
    }
    if (const auto found = document.find("file_checksums"); found != document.end()) {
      if (auto failure = store(checksums_field(*found), meta.file_checksums)) return std::unexpected(*failure);
    }
    return meta;
  }
  if (document.is_array()) {
    for (std::size_t i = 0; i < kMetaFields.size(); ++i) {
      // Indexes 0 to 11 must be there in effect, since a position cannot be skipped. An array of
      // 12 values fills those and leaves the rest at their defaults; one of 11 stops at index 11
      // with "invalid length 11". Elements past the nineteenth are not looked at.
      if (i >= document.size()) {
        if (meta_field_required(i)) {
          return std::unexpected("invalid length " + std::to_string(document.size()) +
                                 ", expected struct DiskGraphMeta with 19 elements");
        }
        continue;
      }
      if (auto failure = assign_meta_field(meta, i, document[i])) return std::unexpected(*failure);
    }
    return meta;
  }
  return std::unexpected(std::string("invalid type: expected struct DiskGraphMeta"));
}

// The names must match those the parse looks up. All 19 fields are written, defaults included, so
// the reader does not depend on its own defaults for a record written here.
std::string disk_graph_meta_text(const DiskGraphMeta& meta) {
  // nlohmann's object sorts members by name; the file keeps field order, so it is built as ordered text.
  nlohmann::ordered_json ordered;
  ordered["serde_codec_version"] = meta.serde_codec_version;
  ordered["node_count"] = meta.node_count;
  ordered["node_slots_len"] = meta.node_slots_len;
  ordered["edge_count"] = meta.edge_count;
  ordered["next_edge_idx"] = meta.next_edge_idx;
  ordered["out_offsets_len"] = meta.out_offsets_len;
  ordered["out_edges_len"] = meta.out_edges_len;
  ordered["in_offsets_len"] = meta.in_offsets_len;
  ordered["in_edges_len"] = meta.in_edges_len;
  ordered["edge_endpoints_len"] = meta.edge_endpoints_len;
  ordered["free_node_slots"] = meta.free_node_slots;
  ordered["free_edge_slots"] = meta.free_edge_slots;
  ordered["csr_sorted_by_type"] = meta.csr_sorted_by_type;
  ordered["has_tombstones"] = meta.has_tombstones;
  ordered["edge_properties_format"] = meta.edge_properties_format;
  ordered["edge_properties_meta"] = nlohmann::ordered_json{{"offsets_len", meta.edge_properties_meta.offsets_len},
                                                           {"heap_len", meta.edge_properties_meta.heap_len}};
  ordered["csr_layout_version"] = meta.csr_layout_version;
  ordered["sealed_nodes_bound"] = meta.sealed_nodes_bound;
  ordered["disk_format"] = meta.disk_format;
  // Without checksums the member is left out; the parse then leaves the map empty, so the record
  // still compares equal after a round trip.
  if (!meta.file_checksums.empty()) {
    nlohmann::ordered_json checksums = nlohmann::ordered_json::object();
    for (const auto& [name, crc] : meta.file_checksums) checksums[name] = crc;
    ordered["file_checksums"] = std::move(checksums);
  }
  return ordered.dump(2);
}

// The temporary lies in the same directory because a rename cannot cross file systems. Its name
// holds the process id and a number drawn for each call, which keeps processes and calls apart.
std::expected<void, IoError> replace_file_through_sibling(const std::filesystem::path& path, std::string_view text) {
  // A sibling made exclusively, flushed, then renamed over the file: a crash leaves the old file or the
  // new one whole, and a link at the file's name is replaced, never written through.
  const auto temporary = path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(next_private_name_number()));
  if (auto written = mapped::write_new_file(temporary, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      !written) {
    (void)remove_file_if_exists(temporary);
    return written;
  }
  // The flush has to come before the rename; otherwise a crash could leave the final name on a
  // file whose bytes never reached the disk.
  if (auto synced = fsync_path(temporary); !synced) {
    (void)remove_file_if_exists(temporary);
    return synced;
  }
  std::error_code code;
  std::filesystem::rename(temporary, path, code);
  if (code) {
    (void)remove_file_if_exists(temporary);
    return std::unexpected(IoError::from_errno(code.value()));
  }
  return {};
}

// The seal is added here, so the result of disk_graph_meta_text alone carries none. It is what
// read_disk_graph_meta later compares the text with.
std::expected<void, IoError> write_disk_graph_meta(const DiskGraphMeta& meta, const std::filesystem::path& graph_dir) {
  return replace_file_through_sibling(graph_dir / kDiskMetaFileName,
                                      codec::json::seal_json_object(disk_graph_meta_text(meta), codec::json::SealLayout::Pretty));
}

// Recording a name again replaces its checksum. The name has to be spelled exactly as
// disk_graph_check_checksum will ask for it, since a name not found there passes as unchecked.
void disk_graph_record_checksum(DiskGraphMeta& meta, std::string_view name, std::span<const std::uint8_t> bytes) {
  meta.file_checksums.insert_or_assign(std::string(name), mapped::bytes_checksum(bytes).crc32);
}

std::expected<void, IoError> disk_graph_check_checksum(const DiskGraphMeta& meta, const std::filesystem::path& graph_dir,
                                                       std::string_view name, std::span<const std::uint8_t> bytes) {
  const auto recorded = meta.file_checksums.find(name);
  if (recorded == meta.file_checksums.end()) return {};
  // The record keeps no byte length of its own: the lengths it states were mapped already.
  return disk_graph_check_recorded_bytes(graph_dir / name, graph_dir / kDiskMetaFileName, {bytes.size(), recorded->second}, bytes);
}

std::expected<void, IoError> disk_graph_check_recorded_bytes(const std::filesystem::path& file, const std::filesystem::path& record,
                                                             const mapped::FileChecksum& recorded,
                                                             std::span<const std::uint8_t> bytes) {
  return disk_graph_check_recorded(file, record, recorded, mapped::bytes_checksum(bytes));
}

// For a caller that already has the checksum of the bytes, which are then not read again. The file
// and record paths serve only the error text.
std::expected<void, IoError> disk_graph_check_recorded(const std::filesystem::path& file, const std::filesystem::path& record,
                                                       const mapped::FileChecksum& recorded,
                                                       const mapped::FileChecksum& actual) {
  if (actual == recorded) return {};
  return std::unexpected(mapped::io_error(IoErrorKind::InvalidData, "invalid disk graph arrays '" + file.string() +
                                                                        "': the bytes do not match the checksum recorded in '" +
                                                                        record.string() + "'"));
}

// The versions are not judged here: a record that comes back may still state a format this library
// cannot load, until disk_graph_check_versions has accepted it. A failed parse has the kind Other,
// a broken seal InvalidData.
std::expected<DiskGraphMeta, IoError> read_disk_graph_meta(const std::filesystem::path& graph_dir) {
  const auto path = graph_dir / kDiskMetaFileName;
  auto text = read_bounded_file(path, kDiskMetaFileLimit,
                                "'" + path.string() + "' exceeds " + std::to_string(kDiskMetaFileLimit) + " bytes");
  if (!text) return std::unexpected(mapped::io_error_with_context("reading", path, text.error()));
  auto meta = disk_graph_meta_parse(*text);
  if (!meta) {
    return std::unexpected(mapped::io_error(IoErrorKind::Other, "invalid disk graph metadata '" + path.string() + "': " + meta.error()));
  }
  // After the parse, so that a cut or malformed text is refused as such; the checksum then refuses a change
  // that still parses.
  if (codec::json::json_object_seal(*text) == codec::json::SealState::Broken) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidData,
                                            "invalid disk graph metadata '" + path.string() + "': the text does not match its checksum"));
  }
  // The parse carries a string as its error and this function an IoError, so the value is moved
  // out and wrapped anew.
  return std::move(*meta);
}

// The order decides which advice the user gets. A record of format 4 with an unknown codec is told
// to upgrade, where the codec check first would have called it too old. Lower formats pass,
// including the 0 of a record that states none.
std::expected<void, IoError> disk_graph_check_versions(const DiskGraphMeta& meta) {
  if (meta.disk_format > kDiskFormat) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidData,
                                            "disk graph uses on-disk format " + std::to_string(meta.disk_format) +
                                                ", but this library only supports up to format " +
                                                std::to_string(kDiskFormat) + ". Please upgrade tessel."));
  }
  // The codec must match exactly, while edge property formats have a range: 2 and 3 pass, 0 and 1
  // are refused here and 4 upwards by the next check. A record that leaves either field out has 0
  // there and is refused as well.
  if (meta.serde_codec_version != kSerdeCodecVersion || meta.edge_properties_format < 2) {
    return std::unexpected(mapped::io_error(
        IoErrorKind::InvalidData,
        "Unsupported pre-0.14 bincode persistence: disk graph snapshot. This build reads Postcard persistence only. "
        "Open the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively rebuild it "
        "from the original source."));
  }
  if (meta.edge_properties_format >= 4) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidData, "unsupported edge property format " +
                                                                          std::to_string(meta.edge_properties_format)));
  }
  return {};
}

}  // namespace tessel::graph::storage::disk
