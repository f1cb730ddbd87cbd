#pragma once

#include <ctime>
#include <expected>
#include <filesystem>

#include "graph/storage/mapped/io_error.hpp"

// What a save knows of the topology arrays it wrote, kept so that a later open need not read them whole to
// trust them: `array_identities.bin` beside the graph's array record holds, for each of the six arrays of
// "seg_000", the file's device, inode, size and modification time as the save left them, and the length and
// CRC-32 of the two records they were written with (the array record `disk_graph_meta.json` and the segment
// list `seg_manifest.json`). An open that finds every
// array and the record as listed maps the arrays without walking them: a file changed since in any way the
// file system records (written in place or through a mapping, truncated, grown, replaced, copied, a link
// put in its place) no longer matches, and the open checks it in full as it would without the list. What
// it cannot see is a write whose maker then set the modification time back by hand.
//
// A write made in the same tick of the file system's clock as the save's last write to a file would leave
// its time as it was, so a file is listed only once its modification time lies behind the clock the save
// reads when it lists: a later write then always moves it. Timestamps of whole seconds (a file system of
// coarse granularity) need the write to lie two seconds behind.
//
// The list is an aid, never a requirement: a missing, damaged or foreign one sends the open to the full
// checks, so a generation written without it (or by an older build) opens exactly as before.
//
// Postcard, in order: the text "TSLAIDS1", version 1 (varint), the length and CRC-32 of the array record
// and of the segment list (varints), the count of arrays (6), per array in the order node slots, edge endpoints, out offsets, out edges, in
// offsets, in edges: device, inode, size (varints), modification time as seconds (zigzag) and nanoseconds
// (varint); then the CRC-32 of every byte before it, 4 bytes little-endian.
namespace tessel::graph::storage::disk {

using mapped::IoError;

inline constexpr const char* kArrayIdentitiesFile = "array_identities.bin";

// Lists the arrays of `graph_dir`/seg_000 and its two records in `graph_dir`/array_identities.bin, as of
// the clock reading `now` (CLOCK_REALTIME_COARSE). False, with nothing written, when an array is too recent
// to list (see above) or missing; an error when the list cannot be written.
std::expected<bool, IoError> record_array_identities(const std::filesystem::path& graph_dir, const timespec& now);
// The same as of the clock now.
std::expected<bool, IoError> record_array_identities(const std::filesystem::path& graph_dir);

// True when `graph_dir` holds a well-formed list and each array and both records are as it lists them.
bool arrays_as_recorded(const std::filesystem::path& graph_dir);

}  // namespace tessel::graph::storage::disk
