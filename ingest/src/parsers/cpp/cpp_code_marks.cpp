#include "parsers/cpp/cpp_code_marks.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace vantrel::ingest::cpp {
namespace {

enum class ByteClass : std::uint8_t { other, mark, minus, word };

// "-" is a mark unless ">" follows it; a word is a mark when it is one of kMarkWords. Bytes of 0x80 and above
// belong to identifiers written in UTF-8.
constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (const unsigned char byte : {'(', '{', '[', '?', '<', '>', '=', '+', '*', '/', '%', '^', '&', '|'}) {
    classes[byte] = ByteClass::mark;
  }
  classes['-'] = ByteClass::minus;
  for (int byte = 'a'; byte <= 'z'; ++byte) classes[byte] = ByteClass::word;
  for (int byte = 'A'; byte <= 'Z'; ++byte) classes[byte] = ByteClass::word;
  for (int byte = '0'; byte <= '9'; ++byte) classes[byte] = ByteClass::word;
  for (int byte = 0x80; byte <= 0xff; ++byte) classes[byte] = ByteClass::word;
  classes['_'] = ByteClass::word;
  classes['$'] = ByteClass::word;
  return classes;
}();

constexpr std::string_view kMarkWords[] = {"new",    "and",   "or",     "xor",    "bitand",
                                           "bitor",  "and_eq", "or_eq", "xor_eq", "not_eq"};

ByteClass class_of(char byte) { return kByteClasses[static_cast<unsigned char>(byte)]; }

}  // namespace

std::uint32_t first_cpp_code_mark(std::string_view text, std::uint32_t from) {
  const auto size = static_cast<std::uint32_t>(text.size());
  std::uint32_t at = from;
  while (at < size) {
    switch (class_of(text[at])) {
      case ByteClass::other:
        ++at;
        break;
      case ByteClass::mark:
        return at;
      case ByteClass::minus:
        if (at + 1 < size && text[at + 1] == '>') {
          at += 2;  // `->`, whose ">" is no comparison either
          break;
        }
        return at;
      case ByteClass::word: {
        // A word is read whole from its first byte: `from` starts a token, and each word is stepped over.
        const std::uint32_t start = at;
        while (at < size && class_of(text[at]) == ByteClass::word) ++at;
        const std::string_view word = text.substr(start, at - start);
        if (std::find(std::begin(kMarkWords), std::end(kMarkWords), word) != std::end(kMarkWords)) return start;
        break;
      }
    }
  }
  return size;
}

}  // namespace vantrel::ingest::cpp
