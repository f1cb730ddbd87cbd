/*
 * Raises a broken invariant as an exception that owns its message text.
 */
#include "graph/storage/mapped/storage_fault.hpp"

namespace tessel::storage::mapped {

void storage_fault(std::string_view invariant) {
  throw StorageFault("internal error: " + std::string(invariant));
}

}  // namespace tessel::storage::mapped
