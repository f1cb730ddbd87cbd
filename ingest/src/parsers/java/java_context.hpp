#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "parsers/java/java_local_types.hpp"
#include "parsers/java/java_symbols.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/nesting_bound.hpp"

namespace vantrel::ingest::java {

// What every builder of one Java file shares: the grammar's symbols, the source the tree's offsets index, the
// package that prefixes qualified names, the stored file path, the records being filled and how deeply classes
// nest.
struct JavaContext {
  JavaContext(const JavaSymbols& symbols, std::string_view text, std::string_view package_name,
              std::string_view path, ParseResult& records)
      : k(symbols), source(text), package(package_name), file_path(path), result(records) {}

  const JavaSymbols& k;
  std::string_view source;
  std::string_view package;
  std::string_view file_path;
  ParseResult& result;
  // Classes nested in class bodies count as levels.
  NestingBound nesting{kMaxNestedClasses};
  // The field types of each class body a method has been read in (by the body node's id and first byte): every
  // method of the body starts from them, and a body of many members would otherwise be read once per method.
  std::map<std::pair<const void*, std::uint32_t>, JavaLocalTypes> body_fields;

  static constexpr std::uint32_t kMaxNestedClasses = 100;
};

}  // namespace vantrel::ingest::java
