#pragma once

#include <ctime>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/storage/mapped/io_error.hpp"

// What a save knows of the files it left in a generation, kept so that a later open need not read them
// whole to trust them: `array_identities.bin` holds, for every regular file below the generation, the file's
// device, inode, size and modification time as the save left them, and the length and CRC-32 of the records
// the files were written with (the array record `disk_graph_meta.json`, the segment list `seg_manifest.json`
// and the first segment's column document). A reader that finds a file and every record as listed may take
// the file as the save checked it: a file changed since in any way the file system records (written in
// place or through a mapping, truncated, grown, replaced, copied, a link put in its place) no longer
// matches, and its reader checks it in full as it would without the list. What it cannot see is a write
// whose maker then set the modification time back by hand.
//
// A write made in the same tick of the file system's clock as the save's last write to a file would leave
// its time as it was, so a file is listed only once its modification time lies behind the clock the save
// reads when it lists: a later write then always moves it. Timestamps of whole seconds (a file system of
// coarse granularity) need the write to lie two seconds behind.
//
// The list is an aid, never a requirement: a missing, damaged or foreign one sends every reader to its full
// checks, so a generation written without it (or by an older build) opens exactly as before.
//
// Postcard, in order: the text "TSLAIDS1", version 1 (varint); per record (array record, segment list,
// column document) whether it is present (bool), its length and CRC-32 (varints); the count of files, per
// file its name relative to the generation (text), device, inode, size (varints), modification time as
// seconds (zigzag) and nanoseconds (varint); then the CRC-32 of every byte before it, 4 bytes little-endian.
namespace tessel::graph::storage::disk {

using mapped::IoError;

inline constexpr const char* kArrayIdentitiesFile = "array_identities.bin";

// What the list keeps of one file. The status change time is left out: linking the file into a later
// generation and pruning an earlier one move it without a change of the bytes, and a list that every save
// undid would never serve.
struct ListedFileIdentity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_seconds = 0;
  std::uint64_t modified_nanoseconds = 0;
  bool operator==(const ListedFileIdentity&) const = default;
};

// The files a generation's list vouches for: none when the list is missing or damaged or a record changed.
class ListedFiles {
 public:
  ListedFiles(std::filesystem::path graph_dir, std::vector<std::pair<std::string, ListedFileIdentity>> files)
      : graph_dir_(std::move(graph_dir)), files_(std::move(files)) {}
  // Whether the file of this name (relative to the generation) is listed and still as listed.
  bool unchanged(std::string_view name) const;
  // Whether the six topology arrays of "seg_000" all are.
  bool arrays_unchanged() const;
  // Whether the six topology arrays of the segment directory `segment` (e.g. "seg_001") all are.
  bool segment_arrays_unchanged(std::string_view segment) const;

 private:
  std::filesystem::path graph_dir_;
  std::vector<std::pair<std::string, ListedFileIdentity>> files_;
};

ListedFiles read_listed_files(const std::filesystem::path& graph_dir);

// Lists the files of the generation `graph_dir` and its records in `graph_dir`/array_identities.bin, as of
// the clock reading `now` (CLOCK_REALTIME_COARSE), each file once it is settled (see above); nothing is
// written when none is. True when the six topology arrays are all listed; an error when the list cannot be
// written.
std::expected<bool, IoError> record_array_identities(const std::filesystem::path& graph_dir, const timespec& now);
// The same as of the clock now.
std::expected<bool, IoError> record_array_identities(const std::filesystem::path& graph_dir);

// True when `graph_dir` holds a well-formed list, its records are as listed and so are the six arrays.
bool arrays_as_recorded(const std::filesystem::path& graph_dir);

}  // namespace tessel::graph::storage::disk
