#pragma once

#include <string>
#include <string_view>

namespace tessel::param {

enum class ParamDecodeKind {
  IntegerOutOfRange,     // "integer is outside the signed 64-bit range"
  FloatOutOfRange,       // "number is outside the finite 64-bit float range"
  InvalidTaggedPayload,  // "is a tagged date, datetime, duration, point or float with an invalid payload"
  NestingTooDeep,        // "is nested more than 127 levels deep"
};

std::string_view param_decode_reason(ParamDecodeKind kind);

// The first query parameter value that cannot become a Value, named by its JSON path ("$.ids[3]").
struct ParamDecodeError {
  std::string path;
  ParamDecodeKind kind = ParamDecodeKind::InvalidTaggedPayload;

  // "Query parameter {path} {reason}"
  std::string message() const;
};

}  // namespace tessel::param
