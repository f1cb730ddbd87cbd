#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::dart {

// The parser of Dart source files. It holds no state: each thread parses with its own tree-sitter parser, so
// one value serves every thread of the parser pool at once.
class DartParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The top-level types, functions, constants and type aliases of a file, its imports and exports, and its
  // module (that of its library for a `part of` file). Text that is not UTF-8 or a failed parse gives an empty
  // result.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "dart".
std::unique_ptr<LanguageParser> make_dart_parser();

}  // namespace vantrel::ingest::dart
