#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "graph/dir_graph/id_index.hpp"
#include "graph/storage/disk/id_index_file.hpp"

// A type's id index in the form a published id index file holds it, both ways.
namespace tessel::graph::dir_graph {

// The entry that holds the index: unique ids only give an integer entry, 64-bit integers only an int64
// entry, plain texts only (none in the list-text form) a text entry (all three sorted by key, searched in
// place when read), anything else a general one. An index still over its published entry with
// nothing changed borrows that entry's bytes, which the index keeps alive.
storage::disk::IdIndexEntryBytes id_index_entry_bytes(std::uint64_t type_key, const IdIndex& index);

// A general entry (of a file written before text entries) that holds plain texts only, as the text entry
// that holds them now; none when it holds another value, a text twice, or does not decode.
std::optional<storage::disk::IdIndexEntryBytes> text_entry_of_general(const storage::disk::DiskIdIndex& file,
                                                                     const storage::disk::IdIndexFileEntry& entry,
                                                                     std::uint64_t type_key);

// The index of a type's entry: an integer, int64 or text entry is searched in place; a general entry is decoded,
// none when its bytes do not decode to `count` distinct ids. Of a number a general entry holds in two forms
// (UniqueId, Int64, whole Float64) the later one is kept.
std::optional<IdIndex> id_index_of_entry(const storage::disk::SharedDiskIdIndex& file,
                                         const storage::disk::IdIndexFileEntry& entry);

}  // namespace tessel::graph::dir_graph
