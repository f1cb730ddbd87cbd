#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest::agc {

// The parser of AGC assembly source. The language is read line by line, without a grammar, and holds no state,
// so one value serves every thread of the parser pool at once.
//
// Symbols are qualified by the program (the top-level directory under the root), not by the file: the files of
// one program share a symbol space and include one another by name, so which labels are called routines and
// what aliases point to is settled only once every file's result is merged.
class AgcParser final : public LanguageParser {
 public:
  std::string_view name() const override;
  std::span<const std::string_view> extensions() const override;

  // The file record with its includes, one function per routine label, one constant per labelled data or
  // alias line, and the transfers and references of the routines' instructions.
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                         std::string_view text) const override;

  // The ordinary fold, then the marks of called routines and the alias and address links.
  ParseResult merge_results(std::vector<ParseResult> results) const override;
};

// The constructor the language table holds for "agc".
std::unique_ptr<LanguageParser> make_agc_parser();

}  // namespace vantrel::ingest::agc
