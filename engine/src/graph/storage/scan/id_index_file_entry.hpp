#pragma once

#include <cstdint>
#include <memory>

// One type's entry in a published id index file, as the directory of the file states it, and the shared
// handle of an opened file (`disk/id_index_file.hpp`), which an id index layered over an entry holds.
namespace tessel::graph::storage::disk {

enum class IdIndexVariant : std::uint8_t { Integer = 0, General = 1, Int64 = 2, Text = 3 };

struct IdIndexFileEntry {
  IdIndexVariant variant = IdIndexVariant::Integer;
  std::uint32_t count = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint32_t checksum = 0;
};

class DiskIdIndex;
using SharedDiskIdIndex = std::shared_ptr<const DiskIdIndex>;

}  // namespace tessel::graph::storage::disk
