/*
 * Turns a decode failure's kind into fixed English text and joins it to the failing parameter's
 * path as one sentence.
 */
#include "param/param_decode_error.hpp"

namespace tessel::param {

std::string_view param_decode_reason(ParamDecodeKind kind) {
  switch (kind) {
    case ParamDecodeKind::IntegerOutOfRange: return "integer is outside the signed 64-bit range";
    case ParamDecodeKind::FloatOutOfRange: return "number is outside the finite 64-bit float range";
    case ParamDecodeKind::InvalidTaggedPayload:
      return "is a tagged date, datetime, duration, point or float with an invalid payload";
    case ParamDecodeKind::NestingTooDeep: return "is nested more than 127 levels deep";
  }
  // Reached only when kind holds no declared enumerator; message() then ends with the path and a
  // space.
  return "";
}

std::string ParamDecodeError::message() const {
  return "Query parameter " + path + " " + std::string(param_decode_reason(kind));
}

}  // namespace tessel::param
