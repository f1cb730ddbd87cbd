#include "graph/storage/column_store/overflow_composite.hpp"

#include "datatypes/value_payload.hpp"
#include "graph/storage/column_store/overflow_record.hpp"

namespace tessel::graph::storage::column_store {

std::optional<datatypes::Value> decode_overflow_composite(std::uint8_t tag, std::span<const std::uint8_t> payload) {
  // Limits any payload of this length satisfies: only a malformed value or trailing bytes refuse it.
  const std::uint64_t limit = payload.size();
  if (tag == kOverflowTagList) {
    auto list = datatypes::decode_value_list_payload(payload, limit, limit, limit);
    return list ? std::optional(datatypes::Value::list(std::move(*list))) : std::nullopt;
  }
  auto map = datatypes::decode_property_map_payload(payload, limit, limit);
  return map ? std::optional(datatypes::Value::map(std::move(*map))) : std::nullopt;
}

}  // namespace tessel::graph::storage::column_store
