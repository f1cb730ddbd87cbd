#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::php {

// The parser of PHP source files. It holds no state: each thread parses with its own tree-sitter parser, so one
// value serves every thread of the parser pool at once.
class PhpParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The records of one file with the file's namespace as module: the first namespace declaration of the
  // semicolon form, else the module path of the file with backslashes. Text that is not UTF-8 gives the file
  // record alone, marked as such; a failed parse gives an empty result.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "php".
std::unique_ptr<LanguageParser> make_php_parser();

}  // namespace vantrel::ingest::php
