/*
 * Writes the length first and then the values in order through one writer over the caller's
 * buffer; an empty list writes its length alone.
 */
#include "graph/storage/column_store/value_list_codec.hpp"

#include "codec/postcard/writer.hpp"
#include "datatypes/value_binary.hpp"

namespace tessel::graph::storage::column_store {

void encode_value_list_payload(std::span<const datatypes::Value> values, std::vector<std::uint8_t>& out) {
  codec::postcard::Writer writer(out);
  writer.write_len(values.size());
  for (const datatypes::Value& value : values) datatypes::encode_value_binary(value, writer);
}

}  // namespace tessel::graph::storage::column_store
