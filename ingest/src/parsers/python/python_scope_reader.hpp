#pragma once

// The names one Python function binds in its own scope, read node by node so that the walk over the body
// that gathers the function's calls reads them too: a body is walked once for both.

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/python/python_call_scope.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {

// Every name a binding target binds: the identifiers of names, tuples, lists and starred targets; an
// attribute or subscript target binds no name of the scope.
template <typename Add>
void target_names(TSNode target, std::string_view source, Add&& add) {
  const PythonSymbols& k = PythonSymbols::get();
  if (ts_node_is_null(target)) return;
  const TSSymbol kind = ts_node_symbol(target);
  if (kind == k.identifier) {
    add(node_text(target, source));
    return;
  }
  if (kind == k.attribute || kind == k.subscript) return;
  for_each_child(target, [&](TSNode child) {
    if (ts_node_is_named(child)) target_names(child, source, add);
  });
}

// Sorts `names` and drops repeats.
void sort_unique_names(std::vector<std::string>& names);

// Reads the bindings of one function: its parameters, then each node of its body in source order through
// `visit`, which says whether the nodes below belong to the function's scope. Nested functions, classes,
// lambdas and comprehension loops keep their own names; their names (not their bodies) count.
class ScopeReader {
 public:
  ScopeReader(std::string_view source, const PythonFileNames& file) : source_(source), file_(file) {}

  void read_parameters(std::span<const ParsedParameter> parameters);

  // Reads what `node` binds; returns whether the nodes below it are read as part of this scope.
  bool visit(TSNode node, TSSymbol kind);

  // Reads `node` and the nodes below it that belong to this scope.
  void read_subtree(TSNode node);

  // Every name the function binds, for the functions nested in it: its locals (global and nonlocal ones
  // too, which a nested function sees the same way), classes and nested functions.
  void add_visible_names(std::vector<std::string>& names) const;

  // The scope read. `closure_names` are the names the functions around this one bind; the functions nested
  // in this one are added to them.
  PythonFunctionScope take(EnclosingClass enclosing, std::span<const std::string> closure_names);

 private:
  void read_import_names(TSNode statement);
  void bind_targets(TSNode target);
  void bind(std::string_view name);
  std::uint32_t count_of(std::string_view name) const;

  const PythonSymbols& k_ = PythonSymbols::get();
  std::string_view source_;
  const PythonFileNames& file_;
  // Every binding occurrence counts, so that a name bound twice states no single type.
  std::vector<std::pair<std::string, std::uint32_t>> bound_;
  std::vector<std::pair<std::string, std::string>> typed_;
  std::vector<std::string> declared_elsewhere_;
  std::vector<std::string> classes_;
  std::vector<std::string> nested_functions_;
};

}  // namespace vantrel::ingest::python
