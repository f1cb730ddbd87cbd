#pragma once

#include <cstdint>
#include <string>

namespace tessel::codec::postcard {

enum class DecodeErrorKind : std::uint8_t {
  UnexpectedEnd,   // the input ends inside a field, or a declared length exceeds what is left
  BadVarint,       // a varint overflows its width
  BadBool,         // a boolean byte other than 0 or 1
  BadUtf8,         // a text that is not valid UTF-8
  UnknownVariant,  // a variant index the reader does not know
  TooDeep,         // nesting beyond the reader's limit
  Custom,          // a field that decoded but does not form a valid value (the message says why)
};

struct DecodeError {
  DecodeErrorKind kind = DecodeErrorKind::Custom;
  std::string message;  // the variant index, or the reason of a custom error

  // The reason as text, e.g. "unexpected end of input" or "unknown variant index 21".
  std::string text() const;
};

}  // namespace tessel::codec::postcard
