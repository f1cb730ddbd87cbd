#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  // The prefixes the file's imports bind (`import '...' as http;`): `http.get()` goes through a library, not a
  // value. Directives precede declarations, so the list is whole before any body is read.
  std::vector<std::string> import_prefixes = {};
};

}  // namespace vantrel::ingest::dart
