#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "parsers/php/php_symbols.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/nesting_bound.hpp"

namespace vantrel::ingest::php {

// What the walk of one PHP file shares: the grammar's symbols, the source the tree's offsets index, the stored
// file path, the records being filled, the file record whose import list grows, and how deeply namespace
// blocks nest (the grammar accepts a block inside a block only in broken files, but those come from outside).
struct PhpWalk {
  PhpWalk(const PhpSymbols& symbols, std::string_view text, std::string_view path, ParseResult& records,
          ParsedFile& file_record)
      : k(symbols), source(text), file_path(path), result(records), file(file_record) {}

  const PhpSymbols& k;
  std::string_view source;
  std::string_view file_path;
  ParseResult& result;
  ParsedFile& file;
  NestingBound nesting{kMaxNestedNamespaces};

  static constexpr std::uint32_t kMaxNestedNamespaces = 100;
};

// Records the declarations among the named children of `node` under `namespace_name`: classes, traits,
// interfaces, top-level functions and constants, the bodies of namespace blocks, and the names of `use`
// statements (into the file's imports). Nothing else is entered: statements, closures and conditionally
// declared functions yield nothing.
void walk_php_node(PhpWalk& walk, TSNode node, std::string_view namespace_name);

// One class or trait (`kind` "class" or "trait"): its record, its extends and implements relations, its
// methods and constants, and an inherent relation holding its methods.
void php_class_info(PhpWalk& walk, TSNode node, std::string_view namespace_name, std::string_view kind);

// One function or method declared in `namespace_name`; `owner` is the qualified name of the declaring type,
// empty for a top-level function (whose qualified name is then its bare name, without namespace).
// `property_classes` are the declaring class's properties of one class type (see php_property_classes);
// `derived` says the class extends another, whose properties its methods may call on.
void php_function_info(PhpWalk& walk, TSNode node, std::string_view namespace_name, std::string_view owner,
                       bool is_method, std::span<const std::pair<std::string, std::string>> property_classes = {},
                       bool derived = false);

// One constant per element of a `const` declaration; `owner` is the declaring type's qualified name, empty at
// namespace level.
void php_constant_info(PhpWalk& walk, TSNode node, std::string_view namespace_name, std::string_view owner);

// The imported name of one clause of a `use` statement (its alias aside); none when it names nothing.
std::optional<std::string_view> php_use_clause_name(const PhpSymbols& k, TSNode clause, std::string_view source);

// The first visibility modifier as written, else "public".
std::string_view php_visibility(const PhpSymbols& k, TSNode node, std::string_view source);

}  // namespace vantrel::ingest::php
