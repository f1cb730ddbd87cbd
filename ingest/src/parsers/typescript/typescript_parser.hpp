#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::typescript {

// The one parser type of TypeScript, TSX and JavaScript files; the language table makes a "typescript" and a
// "javascript" value. A value holds only its name and extensions: each thread parses with its own tree-sitter
// parser per grammar, so one value serves every thread of the parser pool at once.
class TypeScriptParser final : public LanguageParser {
 public:
  // `name` is "typescript" (extensions ts, tsx) or "javascript" (js, jsx, mjs).
  explicit TypeScriptParser(std::string_view name);

  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The records of one file's text. A failed parse gives an empty result; a generated or minified
  // file gives its file record alone. Bytes that are not UTF-8 are parsed as they are.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;

 private:
  std::string_view name_;
  std::span<const std::string_view> extensions_;
};

// The constructors the language table holds for "typescript" and "javascript".
std::unique_ptr<LanguageParser> make_typescript_parser();
std::unique_ptr<LanguageParser> make_javascript_parser();

}  // namespace vantrel::ingest::typescript
