/*
 * Records functions nested in other functions by recursion between functions and classes. A
 * function is built into a record, and the definitions its body scan found are then recorded one
 * level deeper; a class yields no record but has its body searched with its name added to the
 * scopes. The scope list, the depth and the closure names are passed down the calls, while the
 * records gather in the shared context.
 */
#include "parsers/python/python_nested_definitions.hpp"

#include "parsers/python/python_function_info.hpp"
#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {
namespace {

// `scopes` followed by `more`.
std::vector<std::string> joined_scopes(const std::vector<std::string>& scopes, const std::vector<std::string>& more) {
  std::vector<std::string> joined;
  // The extra slot is for the name with_scope appends, which then needs no second allocation.
  joined.reserve(scopes.size() + more.size() + 1);
  joined.insert(joined.end(), scopes.begin(), scopes.end());
  joined.insert(joined.end(), more.begin(), more.end());
  return joined;
}

std::vector<std::string> with_scope(const std::vector<std::string>& scopes, std::string_view name) {
  std::vector<std::string> inner = joined_scopes(scopes, {});
  inner.emplace_back(name);
  return inner;
}

}  // namespace

void record_nested_definitions(const NestedDefinitions& nested, PythonWalkContext& context, std::string_view module,
                               const std::vector<std::string>& scopes, std::uint32_t depth) {
  const PythonSymbols& k = PythonSymbols::get();
  for (const NestedDefinition& found : nested.definitions) {
    // The scan's scopes lie between the function and the definition: scopes {f} and found scopes
    // {C} give {f, C} for a method of a class C inside f.
    const std::vector<std::string> enclosing = joined_scopes(scopes, found.scopes);
    if (is_kind(found.definition, k.class_definition)) {
      nested_class_scope(found.definition, context, module, enclosing, depth, nested.closure_names);
    } else {
      nested_function_record(found.definition, found.decorated, context, module, enclosing, depth,
                             nested.closure_names);
    }
  }
}

void walk_nested_definitions(TSNode body, PythonWalkContext& context, std::string_view module,
                             const std::vector<std::string>& scopes, std::uint32_t depth,
                             std::span<const std::string> closure_names) {
  const PythonSymbols& k = PythonSymbols::get();
  walk_subtree(body, [&](TSNode node) {
    if (ts_node_eq(node, body)) return true;
    if (!ts_node_is_named(node)) return false;
    const TSSymbol kind = ts_node_symbol(node);
    // These hold expressions, and a def or class statement cannot stand inside an expression, so
    // skipping them loses no definition.
    if (kind == k.lambda || kind == k.generator_expression || kind == k.list_comprehension ||
        kind == k.set_comprehension || kind == k.dictionary_comprehension) {
      return false;
    }
    const bool definition = dispatch_definition(
        node,
        [&](TSNode definition, TSNode) {
          nested_class_scope(definition, context, module, scopes, depth, closure_names);
        },
        [&](TSNode definition, TSNode decorated) {
          nested_function_record(definition, decorated, context, module, scopes, depth, closure_names);
        });
    // A definition's handler has already searched its body, so descending here would record its
    // inner functions twice, the second time with the wrong scopes.
    return !definition;
  });
}

void nested_function_record(TSNode definition, TSNode decorated, PythonWalkContext& context, std::string_view module,
                            const std::vector<std::string>& scopes, std::uint32_t depth,
                            std::span<const std::string> closure_names) {
  OpenDefinition open(context, definition);
  // When the guard is not entered, the function gets no record and nothing below it is searched.
  if (!open.entered()) return;
  NestedDefinitions nested;
  ParsedFunction record = python_function_info(definition, context.source, module, context.file_path, false, {},
                                               context.names, {}, closure_names, &nested);
  // The qualified name is replaced with one that includes the enclosing scopes.
  record.qualified_name = join_scoped_name(module, scopes, record.name);
  set_scope_props(record, module, scopes, depth);
  if (!ts_node_is_null(decorated)) attach_decorators(record, decorator_texts(decorated, context.source));
  // The inner scopes are built before the record is moved, since they need its name.
  const std::vector<std::string> inner = with_scope(scopes, record.name);
  context.result.functions.push_back(std::move(record));
  // Depth grows with functions and not with classes: h in f > g > h has depth 2, while m in f >
  // class C > m has depth 1.
  record_nested_definitions(nested, context, module, inner, depth + 1);
}

void nested_class_scope(TSNode definition, PythonWalkContext& context, std::string_view module,
                        const std::vector<std::string>& scopes, std::uint32_t depth,
                        std::span<const std::string> closure_names) {
  OpenDefinition open(context, definition);
  if (!open.entered()) return;
  const TSNode body = definition_body(definition);
  if (ts_node_is_null(body)) return;
  // The closure names pass through unchanged, because Python does not make names bound in a class
  // body visible to the methods inside it.
  walk_nested_definitions(body, context, module, with_scope(scopes, definition_name(definition, context.source)),
                          depth, closure_names);
}

}  // namespace vantrel::ingest::python
