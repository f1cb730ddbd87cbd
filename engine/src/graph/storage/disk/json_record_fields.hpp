#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The member checks shared by the readers of a graph directory's JSON records, with the texts they refuse
// a value with.
namespace tessel::graph::storage::disk::json_record_fields {

inline std::string backticked(std::string_view name) { return "`" + std::string(name) + "`"; }

// An unsigned integer that fits T; anything else (a negative number, a fraction, another type) is refused.
template <class T>
std::expected<T, std::string> unsigned_field(const nlohmann::json& value, std::string_view name) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
    return std::unexpected("invalid value for " + backticked(name) + ": expected an unsigned integer of " +
                           std::to_string(sizeof(T) * 8) + " bits, found " + value.dump());
  }
  return static_cast<T>(value.get<std::uint64_t>());
}

}  // namespace tessel::graph::storage::disk::json_record_fields
