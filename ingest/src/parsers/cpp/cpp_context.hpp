#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/cpp/cpp_declared_types.hpp"
#include "parsers/cpp/cpp_symbols.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/nesting_bound.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::cpp {

// What every builder of one C or C++ file shares: the dialect and its symbols, the source the tree's offsets
// index, the stored file path, the records being filled, and how deep the walk has gone.
struct CppContext {
  CppContext(Flavour dialect, const CppSymbols& symbols, std::string_view text, std::string_view path,
             ParseResult& records, ParsedFile& file_record)
      : flavour(dialect), k(symbols), source(text), file_path(path), result(records), file(file_record) {}

  Flavour flavour;
  const CppSymbols& k;
  std::string_view source;  // the unblanked text; node texts are read from it
  std::string_view file_path;
  ParseResult& result;
  ParsedFile& file;
  // Namespaces, preprocessor conditionals, linkage blocks, templates and nested types count as levels.
  NestingBound nesting{kMaxOpenScopes};
  // The functions and declarations a walk records, at any depth of namespaces, conditionals and linkage blocks;
  // none records every one. A second reading of the file that wants only a few lines would otherwise read every
  // function body of the namespace those lines sit in.
  const std::function<bool(TSNode)>* wanted = nullptr;
  // Set while the walk is inside a node `wanted` does not hold: a type there is recorded (its first definition
  // is the one its record keeps) but its members are not read.
  bool types_only = false;
  // Where each type record of this file sits in `result.classes`, by qualified name, and whether that record
  // came from a definition with a body. C names a struct type `struct X` at every use; each use reaches the
  // type builders, and only one record per type may leave the file (see `add_type_record`).
  struct TypeRecordSlot {
    std::size_t index;
    bool defined;
  };
  hashing::FlatHashMap<std::string, TypeRecordSlot> type_records;
  // The member a loop over a body stands at (for_each_member) and the named member before it, null when it is
  // the first. A record's doc comment is that member before; tree-sitter finds it from the node alone only by
  // descending from the root and scanning the siblings again, which grows with the square of a body's length.
  TSNode at_member{};
  TSNode member_before{};
  // The bodies the member loops (for_each_member) run over now, with the class around a class body's loop,
  // outermost first: each holds every node the walk inside the innermost loop reads, so an ancestor of such a
  // node is found by descending from the innermost body that reaches it rather than from the tree's root.
  std::vector<TSNode> open_bodies;
  // The data members each class body's methods reach, read once a body (see collect_cpp_calls). Builders that
  // only read the context fill it: what it holds is what reading the tree again would give.
  mutable ClassMemberFields member_fields;

  const char* separator() const { return separator_of(flavour); }

  static constexpr std::uint32_t kMaxOpenScopes = 100;
};

// Appends a type record unless the file already holds one of the same qualified name. A record that only names the type (`struct X *p;`, `class Parser;`) never adds a second one;
// a definition replaces an earlier mention in place, so the one record carries the definition's lines and
// comment while keeping the position of the first mention. Two definitions of one name (the branches of an
// `#if`) keep the first.
void add_type_record(CppContext& context, ParsedClass record, bool defined);

// Visits the direct children of `body` in order, each with the context's `at_member` and `member_before` set to it
// and the named child before it.
template <typename Visit>
void for_each_member(CppContext& context, TSNode body, Visit&& visit) {
  TSNode before{};
  context.open_bodies.push_back(body);
  for_each_child(body, [&](TSNode member) {
    context.at_member = member;
    context.member_before = before;
    visit(member);
    if (ts_node_is_named(member)) before = member;
  });
  context.open_bodies.pop_back();
}

// The previous named sibling of `node`: the loop's member before when `node` is the member it stands at.
inline TSNode previous_named_sibling(const CppContext& context, TSNode node) {
  return ts_node_eq(node, context.at_member) ? context.member_before : ts_node_prev_named_sibling(node);
}

inline std::uint32_t line_of(TSNode node) { return ts_node_start_point(node).row + 1; }
inline std::uint32_t end_line_of(TSNode node) { return ts_node_end_point(node).row + 1; }

}  // namespace vantrel::ingest::cpp
