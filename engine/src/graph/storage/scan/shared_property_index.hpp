#pragma once

#include <memory>

// A shared handle of an opened property index bundle (`disk/property_index.hpp`), as the caches and the index
// tables of a graph hold it; only the readers of an index's entries include the index's own header.
namespace tessel::graph::storage::disk {

class DiskPropertyIndex;
using SharedPropertyIndex = std::shared_ptr<const DiskPropertyIndex>;

}  // namespace tessel::graph::storage::disk
