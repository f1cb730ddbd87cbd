#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::java {

// The parser of Java source files. It holds no state: each thread parses with its own tree-sitter parser, so
// one value serves every thread of the parser pool at once.
class JavaParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The records of one file's top-level types, its imports and its package as module. A failed parse gives an
  // empty result; a generated or minified file gives its file record alone, with the file stem as module.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "java".
std::unique_ptr<LanguageParser> make_java_parser();

}  // namespace vantrel::ingest::java
