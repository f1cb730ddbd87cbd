/*
 * Builds the display text of a codec failure by dispatching on whichever alternative the variant
 * holds.
 */
#include "codec/codec_error.hpp"

namespace tessel::codec {

std::string CodecError::message() const {
  using namespace codec_failure;
  // std::visit needs a call for each alternative, so adding a failure type to the variant without
  // a matching overload here stops the build. Sizes and limits are printed as plain byte counts.
  struct Visitor {
    std::string operator()(const Encode& e) const { return e.codec + " encode failed: " + e.reason; }
    std::string operator()(const Decode& e) const { return e.codec + " decode failed: " + e.reason; }
    std::string operator()(const SizeLimit& e) const {
      return "payload is " + std::to_string(e.size) + " bytes; limit is " + std::to_string(e.limit);
    }
    std::string operator()(const AllocationLimit& e) const {
      return "payload allocation is " + std::to_string(e.size) + " bytes; limit is " + std::to_string(e.limit);
    }
    std::string operator()(const TrailingBytes& e) const {
      return "payload has " + std::to_string(e.count) + " trailing bytes";
    }
    std::string operator()(const UnknownVersion& e) const {
      return "unknown binary codec version " + std::to_string(e.version);
    }
  };
  return std::visit(Visitor{}, failure);
}

}  // namespace tessel::codec
