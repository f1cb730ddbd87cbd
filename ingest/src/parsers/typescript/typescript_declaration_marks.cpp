#include "parsers/typescript/typescript_declaration_marks.hpp"

#include <array>

namespace vantrel::ingest::typescript {
namespace {

constexpr std::array<std::string_view, 7> kMarkWords = {"function", "const", "let", "var",
                                                      "class", "namespace", "module"};

// A byte that continues an identifier written in ASCII. A keyword is never followed by one (the lexer reads the
// longer word as an identifier); a byte of a longer encoding counts as a boundary, which only lets a mark stand
// where the lexer saw an identifier. What precedes a word is not asked: in a broken file a number may run into
// a keyword (`1const`) and the keyword still opens a declaration.
constexpr std::array<bool, 256> kWordBytes = [] {
  std::array<bool, 256> bytes{};
  for (int c = 'a'; c <= 'z'; ++c) bytes[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) bytes[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) bytes[static_cast<std::size_t>(c)] = true;
  bytes['_'] = true;
  bytes['$'] = true;
  return bytes;
}();

// The first bytes of the mark words.
constexpr std::array<bool, 256> kFirstBytes = [] {
  std::array<bool, 256> bytes{};
  for (const std::string_view word : kMarkWords) bytes[static_cast<unsigned char>(word.front())] = true;
  return bytes;
}();

bool is_word_byte(char byte) { return kWordBytes[static_cast<unsigned char>(byte)]; }

}  // namespace

std::uint32_t first_declaration_keyword(std::string_view text, std::uint32_t from) {
  const auto size = static_cast<std::uint32_t>(text.size());
  for (std::uint32_t at = from; at < size; ++at) {
    if (!kFirstBytes[static_cast<unsigned char>(text[at])]) continue;
    const std::string_view rest = text.substr(at);
    for (const std::string_view word : kMarkWords) {
      if (rest.starts_with(word) && (rest.size() == word.size() || !is_word_byte(rest[word.size()]))) return at;
    }
  }
  return size;
}

}  // namespace vantrel::ingest::typescript
