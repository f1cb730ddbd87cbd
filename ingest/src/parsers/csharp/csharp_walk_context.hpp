#pragma once

#include <cstdint>
#include <string_view>

#include "parsers/csharp/csharp_symbols.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/nesting_bound.hpp"

namespace vantrel::ingest::csharp {

// What the walk of one C# file shares: the grammar's symbols, the source the tree's offsets index, the stored
// file path, the records being filled, the file record whose import list grows, and how deeply namespaces and
// types nest.
struct CSharpWalk {
  CSharpWalk(const CSharpSymbols& symbols, std::string_view text, std::string_view path, ParseResult& records,
             ParsedFile& file_record)
      : k(symbols), source(text), file_path(path), result(records), file(file_record) {}

  const CSharpSymbols& k;
  std::string_view source;
  std::string_view file_path;
  ParseResult& result;
  ParsedFile& file;
  // Namespace blocks, top-level statement wrappers and types nested in type bodies count as levels.
  NestingBound nesting{kMaxNesting};

  static constexpr std::uint32_t kMaxNesting = 100;
};

}  // namespace vantrel::ingest::csharp
