#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::julia {

// The parser of Julia source files. It holds no state: each thread parses with its own tree-sitter parser, so
// one value serves every thread of the parser pool at once.
class JuliaParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The functions, types, fields and constants a file declares at its top level, inside module blocks and in
  // macro calls there, with its imports, includes and exports. A generated or minified file gives its file
  // record alone; a failed parse gives the file record without entities.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "julia".
std::unique_ptr<LanguageParser> make_julia_parser();

}  // namespace vantrel::ingest::julia
