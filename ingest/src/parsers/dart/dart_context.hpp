#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/flat_hash.hpp"
#include <tree_sitter/api.h>

#include "parsers/dart/dart_symbols.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::dart {

// A prefix an import binds and the library it stands for: a module of this tree for a relative URI or one of the
// root's own package, `<package>.lib.<path>` for another package's URI (a package of the tree lies in a folder of
// its name), the URI itself for a platform library (`dart:math`).
struct ImportPrefix {
  std::string prefix;
  std::string library;
};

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
  std::vector<ImportPrefix> import_prefixes = {};
  // The file's root, and the type parameter names declared in it, read on the first body that needs them.
  TSNode root = {};
  std::optional<hashing::FlatHashSet<std::string_view>> type_parameters = std::nullopt;
};

}  // namespace vantrel::ingest::dart
