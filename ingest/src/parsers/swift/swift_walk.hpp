#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>

#include "parsers/records/parse_result.hpp"
#include "parsers/shared/nesting_bound.hpp"
#include "parsers/swift/swift_symbols.hpp"

namespace vantrel::ingest::swift {

// What the walk of one Swift file shares: the grammar's symbols, the source the tree's offsets index, the
// file's module, the stored file path, the records being filled and how deeply types nest.
struct SwiftWalk {
  SwiftWalk(const SwiftSymbols& symbols, std::string_view text, std::string_view module_path, std::string_view path,
            ParseResult& records)
      : k(symbols), source(text), module(module_path), file_path(path), result(records) {}

  const SwiftSymbols& k;
  std::string_view source;
  std::string_view module;
  std::string_view file_path;
  ParseResult& result;
  // Types nested in type bodies count as levels.
  NestingBound nesting{kMaxNestedTypes};

  static constexpr std::uint32_t kMaxNestedTypes = 100;
};

// One class, struct, actor, enum or extension declaration (`owner`: the enclosing type's qualified name, empty
// at top level): its record before those of its members, its methods and nested types and protocols, an
// inherent relation of its direct methods, and for an extension a second, empty inherent relation under the
// extended type's bare name.
void walk_swift_node(SwiftWalk& walk, TSNode node, std::string_view owner);

// The declarations the grammar read inside a region it could not parse (an error node), wherever they sit in
// it, recorded as members of `owner` (empty: the file's top level): one unreadable line must not take with it
// the definitions the grammar did read around it. Initialisers, deinitialisers and subscripts found at the top
// level so, cut off from the type the error swallowed, are methods without an owner.
void walk_swift_error_region(SwiftWalk& walk, TSNode region, std::string_view owner);

// One protocol: its record and its requirements as methods; protocols get no relation.
void swift_protocol_info(SwiftWalk& walk, TSNode node, std::string_view owner);

// One function, initialiser ("init"), deinitialiser ("deinit") or subscript ("subscript"); a top-level
// function (empty `owner`) is qualified by its bare name, without the module.
void swift_function_info(SwiftWalk& walk, TSNode node, std::string_view owner, bool is_method);

// An extension of a type or protocol that the same file declares adds members to that type and is not a type
// of its own: its record, which carries the type's qualified name, is dropped so that it cannot stand in for
// the declaration. Its methods, already qualified by that name, stay attached to the type. Extensions of types
// declared elsewhere keep their records.
void merge_extensions_into_types(ParseResult& result);

// The first visibility modifier among the declaration's modifiers, else "internal".
std::string_view swift_visibility(const SwiftSymbols& k, TSNode node, std::string_view source);

}  // namespace vantrel::ingest::swift
