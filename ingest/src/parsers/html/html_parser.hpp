#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::html {

// The parser of HTML documents: element records for headings, forms and sections, stylesheet links and script
// sources as imports, and the functions and types of inline scripts. It holds no state: each thread parses with its own tree-sitter parser, so one value serves
// every thread of the parser pool at once.
class HtmlParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "html".
std::unique_ptr<LanguageParser> make_html_parser();

}  // namespace vantrel::ingest::html
