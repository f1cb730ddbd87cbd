#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tessel::codec {

// Failures of the compact codec when whole stored payloads are encoded or decoded.
namespace codec_failure {
struct Encode {
  std::string codec, reason;
};
struct Decode {
  std::string codec, reason;
};
struct SizeLimit {
  std::uint64_t size = 0, limit = 0;
};
struct AllocationLimit {
  std::uint64_t size = 0, limit = 0;
};
struct TrailingBytes {
  std::uint64_t count = 0;
};
struct UnknownVersion {
  std::uint64_t version = 0;
};
}  // namespace codec_failure

struct CodecError {
  std::variant<codec_failure::Encode, codec_failure::Decode, codec_failure::SizeLimit, codec_failure::AllocationLimit,
               codec_failure::TrailingBytes, codec_failure::UnknownVersion>
      failure;

  // "{codec} encode failed: {reason}", "{codec} decode failed: {reason}", "payload is {} bytes; limit is {}",
  // "payload allocation is {} bytes; limit is {}", "payload has {} trailing bytes",
  // "unknown binary codec version {}".
  std::string message() const;
};

}  // namespace tessel::codec
