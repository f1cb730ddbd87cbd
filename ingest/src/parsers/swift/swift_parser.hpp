#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::swift {

// The parser of Swift source files. It holds no state: each thread parses with its own tree-sitter parser, so
// one value serves every thread of the parser pool at once.
class SwiftParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The records of one file's top-level types, protocols and functions and its imports, with the package
  // target and the file stem as module (`swift_module`). Text that is not UTF-8 gives the file record alone,
  // marked as such; a failed parse gives an empty result.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The module of a file in a package: the target directory (the one below "Sources" or "Tests", or the first
// directory when the root itself is one of them), ".", the file stem. Outside that layout, the module path of
// the file with dots.
std::string swift_module(const std::filesystem::path& file, const std::filesystem::path& root);

// The text the grammar is given for the Swift source `text`, with the same offsets, or none where the text itself
// serves: conditional-compilation lines blanked and the `#` of argument-less macro expansions made a name's
// first character, both of which the grammar cannot read where Swift allows them.
std::optional<std::string> swift_grammar_text(std::string_view text);

// The constructor the language table holds for "swift".
std::unique_ptr<LanguageParser> make_swift_parser();

}  // namespace vantrel::ingest::swift
