#pragma once

#include <expected>

#include "graph/storage/backend.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::storage {

// Whether every file the storage reads through a mapping (a disk graph's topology arrays, spilled or
// mapped column files) still holds what was mapped. Another process may cut such a file short; the
// shield then serves zeros in place of its vanished pages (mapped/mapping_shield.hpp), so what was read
// from it is not to be trusted. Answers the error naming the first damaged file ("mapped file '<path>' was
// truncated while in use (<n> of <m> bytes left)"). A file cut short within its last page raises no
// fault (the page's tail reads zeros), so each mapped file's length is asked of the system: one call per
// mapped file, none for a graph held on the heap.
std::expected<void, mapped::IoError> check_mapped_files_intact(const GraphBackend& backend);

}  // namespace tessel::graph::storage
