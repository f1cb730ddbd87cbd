#include "graph/storage/column_store/value_list_codec.hpp"

#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "datatypes/value_binary.hpp"

namespace tessel::graph::storage::column_store {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// The payload of a List or Map value is exactly a list or a property map; decoding it behind the
// variant index of its kind reuses the value reader with its nesting limit.
std::expected<Value, std::string> decode_as_kind(ValueKind kind, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> tagged;
  tagged.reserve(payload.size() + 1);
  tagged.push_back(static_cast<std::uint8_t>(kind));
  tagged.insert(tagged.end(), payload.begin(), payload.end());
  codec::postcard::Reader reader(tagged);
  auto value = datatypes::decode_value_binary(reader);
  if (!value) return std::unexpected(value.error().text());
  if (!reader.at_end()) return std::unexpected("payload has " + std::to_string(reader.remaining()) + " trailing bytes");
  return std::move(*value);
}

}  // namespace

void encode_value_list_payload(std::span<const Value> values, std::vector<std::uint8_t>& out) {
  codec::postcard::Writer writer(out);
  writer.write_len(values.size());
  for (const Value& value : values) datatypes::encode_value_binary(value, writer);
}

std::expected<Value::List, std::string> decode_value_list_payload(std::span<const std::uint8_t> payload) {
  auto value = decode_as_kind(ValueKind::List, payload);
  if (!value) return std::unexpected(value.error());
  return std::move(value->as_list());
}

std::optional<datatypes::PropMap> decode_property_map_payload(std::span<const std::uint8_t> payload) {
  auto value = decode_as_kind(ValueKind::Map, payload);
  if (!value) return std::nullopt;
  return std::move(value->as_map());
}

}  // namespace tessel::graph::storage::column_store
