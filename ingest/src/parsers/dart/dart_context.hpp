#pragma once

#include <string_view>

#include "parsers/dart/dart_symbols.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::dart {

// What every builder of one Dart file shares: the grammar's symbols, the source the tree's offsets index, the
// module that qualifies type names, the stored file path and the records being filled.
struct DartContext {
  const DartSymbols& k;
  std::string_view source;
  std::string_view module;
  std::string_view file_path;
  ParseResult& result;
};

}  // namespace vantrel::ingest::dart
