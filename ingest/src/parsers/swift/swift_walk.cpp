/*
 * Turns the syntax tree of one Swift file into class, interface, function and relation records,
 * appended to the result that the shared walk state refers to. A type's record is pushed first,
 * then its body is walked with the type's qualified name as owner, so nested declarations build
 * their names on it. Error nodes get a search of their own, which hands the declarations it finds
 * to the same record builders. Merging extensions needs the finished list of records, because an
 * extension may stand above the type it extends.
 */
#include "parsers/swift/swift_walk.hpp"

#include "hashing/flat_hash.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/shared/direct_methods.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/signature_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/swift/swift_calls.hpp"

namespace vantrel::ingest::swift {
namespace {

std::string_view class_kind(std::string_view declared) {
  // One node kind covers all these declarations, so the keyword tells them apart. An empty or
  // unlisted keyword counts as a class.
  if (declared == "enum" || declared == "struct" || declared == "actor" || declared == "extension") return declared;
  return "class";
}

// The name a function-like declaration is known by: initialisers, deinitialisers and subscripts are named by
// their keyword, as Swift itself names them (`init(seed:)`, `subscript(_:)`); none for a function without a name.
std::optional<std::string_view> function_name(const SwiftSymbols& k, TSNode node, std::string_view source) {
  if (is_kind(node, k.init_declaration)) return "init";
  if (is_kind(node, k.deinit_declaration)) return "deinit";
  if (is_kind(node, k.subscript_declaration)) return "subscript";
  const TSNode name = ts_node_child_by_field_id(node, k.field_name);
  if (ts_node_is_null(name)) return std::nullopt;
  return node_text(name, source);
}

bool is_function_like(const SwiftSymbols& k, TSNode node) {
  return is_kind(node, k.function_declaration) || is_kind(node, k.init_declaration) ||
         is_kind(node, k.deinit_declaration) || is_kind(node, k.subscript_declaration);
}

void walk_type_body(SwiftWalk& walk, TSNode body, const std::string& qualified) {
  const SwiftSymbols& k = walk.k;
  for_each_named_child(body, [&](TSNode member) {
    if (is_kind(member, k.class_declaration)) {
      const OpenNesting level(walk.nesting, member);
      // If the level is not entered, the nested type is skipped with everything in its body, which
      // keeps the recursion between this function and walk_swift_node bounded.
      if (level.entered()) walk_swift_node(walk, member, qualified);
    } else if (is_function_like(k, member)) {
      swift_function_info(walk, member, qualified, true);
    } else if (is_kind(member, k.protocol_declaration)) {
      swift_protocol_info(walk, member, qualified);
    } else if (ts_node_is_error(member)) {
      // What the grammar read inside a region it could not parse still belongs to this body.
      walk_swift_error_region(walk, member, qualified);
    }
  });
}

}  // namespace

void walk_swift_node(SwiftWalk& walk, TSNode node, std::string_view owner) {
  const SwiftSymbols& k = walk.k;
  const TSNode name = ts_node_child_by_field_id(node, k.field_name);
  // A declaration without a name is dropped whole: its body is not walked, so its members get no
  // records either.
  if (ts_node_is_null(name)) return;
  const TSNode declared = ts_node_child_by_field_id(node, k.field_declaration_kind);
  ParsedClass record;
  record.name = std::string(node_text(name, walk.source));
  record.qualified_name = join_owner_or_module(walk.module, owner, record.name);
  record.kind = std::string(class_kind(ts_node_is_null(declared) ? "" : node_text(declared, walk.source)));
  record.visibility = std::string(swift_visibility(k, node, walk.source));
  record.file_path = std::string(walk.file_path);
  record.line_number = start_line_of(node);
  record.end_line = last_line_of(node);
  const bool is_extension = record.kind == "extension";
  // Both names are copied out before the record is moved away. A reference into
  // walk.result.classes would not do, since nested types pushed during the body walk can
  // reallocate that vector.
  const std::string bare_name = record.name;
  const std::string qualified = record.qualified_name;
  walk.result.classes.push_back(std::move(record));

  const TSNode body = ts_node_child_by_field_id(node, k.field_body);
  if (!ts_node_is_null(body)) {
    // Taken before the body is walked: with 5 functions recorded so far, this body's functions
    // start at index 5. Functions of nested types land in the same range, so the range alone does
    // not single out the direct methods.
    const std::size_t first_function = walk.result.functions.size();
    walk_type_body(walk, body, qualified);
    add_direct_methods_relation(walk.result, qualified, ".", first_function);
  }
  if (is_extension) {
    TypeRelation extended;
    extended.type_name = bare_name;
    extended.kind = "inherent";
    walk.result.type_relations.push_back(std::move(extended));
  }
}

void walk_swift_error_region(SwiftWalk& walk, TSNode region, std::string_view owner) {
  const SwiftSymbols& k = walk.k;
  const std::string qualified(owner);
  // Depth first in document order with a stack of its own: an error region may hold expressions nested far
  // deeper than any type nesting.
  std::vector<TSNode> pending{region};
  while (!pending.empty()) {
    const TSNode node = pending.back();
    pending.pop_back();
    // The region itself is exempt from the kind tests, so its children are always opened up. A
    // declaration that matches is handed to its builder and not descended into here; pushing its
    // children as well would record the members twice.
    if (!ts_node_eq(node, region) && is_kind(node, k.class_declaration)) {
      const OpenNesting level(walk.nesting, node);
      if (level.entered()) walk_swift_node(walk, node, qualified);
    } else if (!ts_node_eq(node, region) && is_kind(node, k.protocol_declaration)) {
      swift_protocol_info(walk, node, qualified);
    } else if (!ts_node_eq(node, region) && is_function_like(k, node)) {
      // With an owner, whatever is found is a method. Without one, a stray `func` counts as a free
      // function, but a stray `init` still counts as a method.
      swift_function_info(walk, node, qualified, !qualified.empty() || !is_kind(node, k.function_declaration));
    } else {
      // Children A, B, C are pushed as C, B, A, so A is popped next and the records keep source
      // order. The unsigned counter runs from the count down to 1, which ends the loop without
      // wrapping below zero.
      for (std::uint32_t i = ts_node_named_child_count(node); i > 0; --i) {
        pending.push_back(ts_node_named_child(node, i - 1));
      }
    }
  }
}

void swift_protocol_info(SwiftWalk& walk, TSNode node, std::string_view owner) {
  const SwiftSymbols& k = walk.k;
  const TSNode name = ts_node_child_by_field_id(node, k.field_name);
  if (ts_node_is_null(name)) return;
  ParsedInterface record;
  record.name = std::string(node_text(name, walk.source));
  record.qualified_name = join_owner_or_module(walk.module, owner, record.name);
  record.kind = "protocol";
  record.visibility = std::string(swift_visibility(k, node, walk.source));
  record.file_path = std::string(walk.file_path);
  record.line_number = start_line_of(node);
  record.end_line = last_line_of(node);
  const std::string qualified = record.qualified_name;
  walk.result.interfaces.push_back(std::move(record));

  const TSNode body = ts_node_child_by_field_id(node, k.field_body);
  if (ts_node_is_null(body)) return;
  for_each_named_child(body, [&](TSNode member) {
    // Requirements and ordinary function kinds are both accepted; other members of the protocol's
    // body get no record here.
    if (is_kind(member, k.protocol_function_declaration) || is_function_like(k, member)) {
      swift_function_info(walk, member, qualified, true);
    }
  });
}

void swift_function_info(SwiftWalk& walk, TSNode node, std::string_view owner, bool is_method) {
  const SwiftSymbols& k = walk.k;
  const std::optional<std::string_view> name = function_name(k, node, walk.source);
  if (!name) return;
  ParsedFunction record;
  record.name = std::string(*name);
  // Owner `App.Foo` and name `init` give `App.Foo.init`. Overloads end up with the same qualified
  // name and differ only in details such as signature and lines.
  record.qualified_name = owner.empty() ? record.name : std::string(owner) + "." + record.name;
  record.visibility = std::string(swift_visibility(k, node, walk.source));
  record.signature =
      text_before_body(node, walk.source, [&](TSNode child) {
        // Either kind ends the signature, so the code of a function or the accessors of a
        // subscript stay out of it.
        return is_kind(child, k.function_body) || is_kind(child, k.computed_property);
      });
  const TSNode return_type = ts_node_child_by_field_id(node, k.field_return_type);
  if (!ts_node_is_null(return_type)) record.return_type = std::string(node_text(return_type, walk.source));
  collect_swift_calls(k, node, walk.source, owner, record.calls);
  record.is_method = is_method;
  record.file_path = std::string(walk.file_path);
  record.line_number = start_line_of(node);
  record.end_line = last_line_of(node);
  walk.result.functions.push_back(std::move(record));
}

void merge_extensions_into_types(ParseResult& result) {
  hashing::FlatHashSet<std::string_view> declared;
  for (const ParsedClass& type : result.classes) {
    // An extension must not enter the set: it would match its own name below and be dropped even
    // when the file does not declare the type.
    if (type.kind != "extension") declared.insert(type.qualified_name);
  }
  for (const ParsedInterface& protocol : result.interfaces) declared.insert(protocol.qualified_name);
  // Decided for every record before any moves: the set views the records' own names.
  std::vector<bool> merged;
  merged.reserve(result.classes.size());
  for (const ParsedClass& type : result.classes) {
    merged.push_back(type.kind == "extension" && declared.contains(type.qualified_name));
  }
  // Compacts in place and keeps the order. With the middle one of three records merged, record 0
  // stays, record 2 moves to slot 1, and the resize leaves two. The index check avoids moving a
  // record onto itself.
  std::size_t write = 0;
  for (std::size_t read = 0; read < result.classes.size(); ++read) {
    if (merged[read]) continue;
    if (read != write) result.classes[write] = std::move(result.classes[read]);
    ++write;
  }
  result.classes.resize(write);
}

std::string_view swift_visibility(const SwiftSymbols& k, TSNode node, std::string_view source) {
  std::string_view visibility = "internal";
  bool found = false;
  for_each_child(node, [&](TSNode modifiers) {
    // Returning true goes on to the next child, and false ends the search at the first visibility
    // modifier, whose text is taken as written.
    if (!is_kind(modifiers, k.modifiers)) return true;
    const TSNode modifier = first_child_of(modifiers, k.visibility_modifier);
    if (ts_node_is_null(modifier)) return true;
    visibility = node_text(modifier, source);
    found = true;
    return false;
  });
  return found ? visibility : std::string_view("internal");
}

}  // namespace vantrel::ingest::swift
