#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::csharp {

// The parser of C# source files. It holds no state: each thread parses with its own tree-sitter parser, so one
// value serves every thread of the parser pool at once.
class CSharpParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The records of one file with its first named namespace as module (else its directories joined by ".",
  // else its stem). A failed parse gives an empty result; a generated or minified file gives its file record
  // alone, with the file stem as module.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "csharp".
std::unique_ptr<LanguageParser> make_csharp_parser();

}  // namespace vantrel::ingest::csharp
