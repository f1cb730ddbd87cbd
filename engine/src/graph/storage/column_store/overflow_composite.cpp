#include "graph/storage/column_store/overflow_composite.hpp"

namespace tessel::storage::column_store {

// PENDING: the binary value form is not merged yet; until it is, composite payloads do not decode.
std::optional<datatypes::Value> decode_overflow_composite(std::uint8_t, std::span<const std::uint8_t>) {
  return std::nullopt;
}

}  // namespace tessel::storage::column_store
