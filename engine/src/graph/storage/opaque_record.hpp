#pragma once

#include <memory>

namespace tessel::graph::storage {

// A record whose layout belongs to a writer outside the storage core (an embedding store's relationship
// record, an entry of the capture state's second list). The storage only carries and drops it, so it sees
// nothing but this base. Held immutable and shared: copying a capture log copies handles, not records.
class OpaqueRecord {
 public:
  virtual ~OpaqueRecord() = default;
};

using OpaqueRecordHandle = std::shared_ptr<const OpaqueRecord>;

}  // namespace tessel::graph::storage
