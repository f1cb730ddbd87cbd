#pragma once

#include "hashing/flat_hash.hpp"
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "param/json_path.hpp"
#include "param/param_decode_error.hpp"

namespace tessel::param {

// Query parameters by name. absl's hasher is seeded per process, so parameter names chosen by a client
// cannot be arranged to collide.
using QueryParams = hashing::FlatHashMap<std::string, datatypes::Value>;

// Arrays and objects may nest this deep in a converted value; deeper input is refused (strict) or cut off
// (lenient), so the recursive conversion never exhausts the stack.
inline constexpr std::size_t kMaxJsonNesting = 127;

// Why a value could not be converted, with the path segments that lead to it (innermost first).
struct JsonConversionFailure {
  ParamDecodeKind kind = ParamDecodeKind::InvalidTaggedPayload;
  std::vector<PathSegment> innermost_first;

  // "$" followed by the segments outermost first.
  std::string path_text() const;
};

// Strict conversion for query parameters: integers beyond the signed 64-bit range and tagged objects with
// invalid payloads fail.
std::expected<datatypes::Value, JsonConversionFailure> value_try_from_json(const nlohmann::json& json);

// Lenient conversion for other JSON documents: never fails. Large integers become floats, non-finite
// floats Null, invalid tagged objects plain maps, and containers beyond the nesting limit Null.
datatypes::Value value_from_json(const nlohmann::json& json);

// Every entry of the object converted strictly, in key order; the first failure names its path.
std::expected<QueryParams, ParamDecodeError> params_from_json_object(const nlohmann::json& object);

}  // namespace tessel::param
