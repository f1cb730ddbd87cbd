#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "parsers/cpp/cpp_symbols.hpp"
#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::cpp {

// The parser of C files (`c`) and C++ files (`cpp`): one type, the dialect chosen when it is made. It holds no
// other state: each thread parses with its own tree-sitter parser per grammar, so one value serves every thread
// of the parser pool at once.
class CppParser final : public LanguageParser {
 public:
  explicit CppParser(Flavour flavour) : flavour_(flavour) {}

  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The records of one file. A failed parse gives an empty result; a generated or minified file gives its file
  // record alone. Text that is not UTF-8 is still parsed; its unreadable names read as empty.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;

 private:
  Flavour flavour_;
};

// The constructors the language table holds for "c" and "cpp".
std::unique_ptr<LanguageParser> make_c_parser();
std::unique_ptr<LanguageParser> make_cpp_parser();

}  // namespace vantrel::ingest::cpp
