#pragma once

#include <expected>
#include <string>
#include <utility>

#include "codec/postcard/decode_error.hpp"

// Reads for decoders whose refusals are plain texts: a reader's error becomes its text, and a decoder's own
// refusal passes through unchanged.
namespace tessel::codec::postcard {

template <typename T>
std::expected<T, std::string> as_text_read(std::expected<T, DecodeError> read) {
  if (!read) return std::unexpected(read.error().text());
  return std::move(*read);
}

template <typename T>
std::expected<T, std::string> as_text_read(std::expected<T, std::string> read) {
  return read;
}

}  // namespace tessel::codec::postcard

// Reads one field into `name`, or returns the reading's text from the enclosing function.
#define POSTCARD_TEXT_READ(name, expr)                                   \
  auto name##_read = ::tessel::codec::postcard::as_text_read(expr);     \
  if (!name##_read) return std::unexpected(name##_read.error());        \
  auto name = std::move(*name##_read)
