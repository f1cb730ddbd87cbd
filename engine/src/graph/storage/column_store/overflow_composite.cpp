#include "graph/storage/column_store/overflow_composite.hpp"

#include "graph/storage/column_store/overflow_record.hpp"
#include "graph/storage/column_store/value_list_codec.hpp"

namespace tessel::graph::storage::column_store {

std::optional<datatypes::Value> decode_overflow_composite(std::uint8_t tag, std::span<const std::uint8_t> payload) {
  if (tag == kOverflowTagList) {
    auto list = decode_value_list_payload(payload);
    return list ? std::optional(datatypes::Value::list(std::move(*list))) : std::nullopt;
  }
  auto map = decode_property_map_payload(payload);
  return map ? std::optional(datatypes::Value::map(std::move(*map))) : std::nullopt;
}

}  // namespace tessel::graph::storage::column_store
