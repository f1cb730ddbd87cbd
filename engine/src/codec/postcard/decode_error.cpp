/*
 * Turns a DecodeError into readable text: UnknownVariant and TooDeep set message inside a fixed
 * phrase, Custom returns it alone, and the other listed kinds ignore it.
 */
#include "codec/postcard/decode_error.hpp"

namespace tessel::codec::postcard {

std::string DecodeError::text() const {
  switch (kind) {
    case DecodeErrorKind::UnexpectedEnd: return "unexpected end of input";
    case DecodeErrorKind::BadVarint: return "bad varint";
    case DecodeErrorKind::BadBool: return "bad boolean byte";
    case DecodeErrorKind::BadUtf8: return "invalid UTF-8";
    case DecodeErrorKind::UnknownVariant: return "unknown variant index " + message;
    case DecodeErrorKind::TooDeep: return "nesting exceeds " + message + " levels";
    case DecodeErrorKind::Custom: return message;
  }
  // Reached only if kind holds a value outside the enumerators.
  return message;
}

}  // namespace tessel::codec::postcard
