#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::r {

// The parser of R source files. It holds no state: each thread parses with its own tree-sitter parser, so one
// value serves every thread of the parser pool at once.
class RParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The functions bound at the top level, the S4 declarations, and the files and packages the top level
  // loads. Text that is not UTF-8 is parsed all the same; a failed parse gives an empty result.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "r".
std::unique_ptr<LanguageParser> make_r_parser();

}  // namespace vantrel::ingest::r
