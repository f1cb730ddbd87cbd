/*
 * Turns a complete byte payload into values or a property map, all or nothing. Limits are tested
 * first, then a Reader walks the bytes through the binary decoders, and finish refuses a payload
 * with bytes left over. Decoder errors are converted to CodecError, so callers see one error type
 * whichever step failed.
 */
#include "datatypes/value_payload.hpp"

#include <string>

#include "datatypes/value_binary.hpp"

namespace tessel::datatypes {
namespace {

constexpr const char* kCodecName = "postcard";

// Wraps the reader's error text as a Decode failure tagged with the codec name; the result
// converts to the return type of either decoder below.
std::unexpected<codec::CodecError> decode_failure(const codec::postcard::DecodeError& error) {
  return std::unexpected(codec::CodecError{codec::codec_failure::Decode{kCodecName, error.text()}});
}

std::expected<void, codec::CodecError> finish(const codec::postcard::Reader& in) {
  if (!in.at_end()) return std::unexpected(codec::CodecError{codec::codec_failure::TrailingBytes{in.remaining()}});
  return {};
}

}  // namespace

std::expected<std::vector<Value>, codec::CodecError> decode_value_list_payload(std::span<const std::uint8_t> bytes,
                                                                               std::uint64_t allocation_estimate,
                                                                               std::uint64_t size_limit,
                                                                               std::uint64_t allocation_limit) {
  // The limit itself is allowed: with size_limit 100, a payload of 100 bytes passes and one of 101
  // is refused.
  if (bytes.size() > size_limit)
    return std::unexpected(codec::CodecError{codec::codec_failure::SizeLimit{bytes.size(), size_limit}});
  if (allocation_estimate > allocation_limit)
    return std::unexpected(codec::CodecError{codec::codec_failure::AllocationLimit{allocation_estimate, allocation_limit}});
  codec::postcard::Reader in(bytes);
  auto count = in.read_len(1);
  if (!count) return decode_failure(count.error());
  std::vector<Value> values;
  values.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    auto value = decode_value_binary(in);
    if (!value) return decode_failure(value.error());
    values.push_back(std::move(*value));
  }
  // Bytes after the last counted value mean that the payload does not match its count, so the
  // values decoded so far are dropped.
  if (auto done = finish(in); !done) return std::unexpected(done.error());
  return values;
}

std::expected<PropMap, codec::CodecError> decode_property_map_payload(std::span<const std::uint8_t> bytes,
                                                                      std::uint64_t allocation_estimate,
                                                                      std::uint64_t allocation_limit) {
  if (allocation_estimate > allocation_limit)
    return std::unexpected(codec::CodecError{codec::codec_failure::AllocationLimit{allocation_estimate, allocation_limit}});
  codec::postcard::Reader in(bytes);
  auto map = decode_prop_map_binary(in);
  if (!map) return decode_failure(map.error());
  if (auto done = finish(in); !done) return std::unexpected(done.error());
  // Dereferencing gives an lvalue, so without the move the map would be copied into the result.
  return std::move(*map);
}

}  // namespace tessel::datatypes
