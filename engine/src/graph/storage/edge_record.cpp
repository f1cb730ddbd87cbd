/*
 * Scans the entries in order, passing over Null ones: k=Null then k=5 gives the 5, borrowed from
 * the record.
 */
#include "graph/storage/edge_record.hpp"

namespace tessel::graph::storage {

const datatypes::Value* edge_record_property(const EdgeRecord& record, InternedKey key) noexcept {
  for (const auto& [entry_key, value] : record.properties) {
    if (entry_key == key && !value.is_null()) return &value;
  }
  return nullptr;
}

}  // namespace tessel::graph::storage
