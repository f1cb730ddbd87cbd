#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::python {

// The parser of Python source and stub files. It holds no state: each thread parses with its own tree-sitter
// parser, so one value serves every thread of the parser pool at once.
class PythonParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The records of one file's text. Text that is not UTF-8 or a failed parse give an empty result;
  // a generated or minified file gives its file record alone.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;
};

// The constructor the language table holds for "python".
std::unique_ptr<LanguageParser> make_python_parser();

}  // namespace vantrel::ingest::python
