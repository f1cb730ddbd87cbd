#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::css {

// The parser of style sheets: one selector record per rule set, one constant per custom property and the
// @import targets. It holds no state: each thread parses with its own tree-sitter parser, so one value serves
// every thread of the parser pool at once.
class CssParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "css".
std::unique_ptr<LanguageParser> make_css_parser();

}  // namespace vantrel::ingest::css
