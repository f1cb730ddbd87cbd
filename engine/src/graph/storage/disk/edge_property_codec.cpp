/*
 * Turns one edge's property list into bytes and back, with encoder and decoder walking the same
 * layout of a count followed by key and value pairs. The encoder appends without clearing its
 * output, so lists can be laid end to end in one buffer; the bytes carry no total length, so the
 * decoder must be given exactly one list's slice.
 */
#include "graph/storage/disk/edge_property_codec.hpp"

#include <algorithm>

#include "datatypes/value_binary.hpp"

namespace tessel::graph::storage::disk {
namespace {

codec::CodecError edge_list_decode_failed(const codec::postcard::DecodeError& error) {
  return codec::CodecError{codec::codec_failure::Decode{kEdgePropertyCodec, error.text()}};
}

// A count larger than this is never reserved up front: a damaged count must not make the reader allocate
// beyond what the input could hold.
constexpr std::size_t kMaxReservedEdgePairs = 26214;

}  // namespace

void edge_properties_encode(std::span<const EdgeProperty> properties, std::vector<std::uint8_t>& out) {
  codec::postcard::Writer writer(out);
  writer.write_len(properties.size());
  for (const auto& [key, value] : properties) {
    writer.write_varint(key.value);
    datatypes::encode_value_binary(value, writer);
  }
}

std::expected<EdgePropertyList, codec::CodecError> edge_properties_decode(std::span<const std::uint8_t> bytes) {
  codec::postcard::Reader reader(bytes);
  auto count = reader.read_varint64();
  if (!count) return std::unexpected(edge_list_decode_failed(count.error()));
  EdgePropertyList properties;
  // A pair takes at least one byte, so a count above the bytes left cannot be met: nothing is
  // reserved, and the loop ends in a decode error when the input runs out.
  if (*count <= reader.remaining()) properties.reserve(std::min<std::size_t>(*count, kMaxReservedEdgePairs));
  for (std::uint64_t pair = 0; pair < *count; ++pair) {
    auto key = reader.read_varint64();
    if (!key) return std::unexpected(edge_list_decode_failed(key.error()));
    auto value = datatypes::decode_value_binary(reader);
    if (!value) return std::unexpected(edge_list_decode_failed(value.error()));
    properties.emplace_back(InternedKey{*key}, std::move(*value));
  }
  if (!reader.at_end()) return std::unexpected(codec::CodecError{codec::codec_failure::TrailingBytes{reader.remaining()}});
  return properties;
}

}  // namespace tessel::graph::storage::disk
