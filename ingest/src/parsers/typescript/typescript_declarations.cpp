/*
 * Finds the named functions inside a syntax tree and appends one record for each to the caller's
 * sink, along with the node ids an enclosing function must pass over. A non-recursive walk looks
 * for declaration nodes and hands each to a dispatcher, which goes back into the walk with a
 * longer scope stack for functions, classes and namespaces. Variable declarators are the involved
 * case, since the bound function may sit behind a fallback operator, a call made on the spot or a
 * wrapper call. The nesting count in the shared context bounds the recursion, and a function's
 * nested declarations are always collected before its own record is built.
 */
#include "parsers/typescript/typescript_declarations.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/text_marks.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/typescript/typescript_declaration_marks.hpp"
#include "parsers/typescript/typescript_function_info.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

// The elements of `from` are moved out, so a caller must not read its records afterwards, and the
// two vectors must be distinct.
void append_records(std::vector<ParsedFunction>& to, std::vector<ParsedFunction>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Records the function `node` bound to `name`, followed by the records nested in it; without scopes only the
// nested records and their identities are passed on.
void push_scoped_function(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                          std::string_view name, const NodeIds& skip, std::vector<ParsedFunction>& nested,
                          DeclarationSink sink) {
  // Only the function's own id is passed on here: the ids in `skip` lie inside it and already went
  // into its record, so whoever passes over this node passes over them too.
  if (scopes) {
    // The record goes in ahead of `nested`, which keeps each enclosing function before the
    // functions it holds.
    sink.functions.push_back(scoped_function_info(node, context, *scopes, depth, name, skip));
    append_records(sink.functions, nested);
    sink.ids.push_back(node_id(node));
    return;
  }
  append_records(sink.functions, nested);
  sink.ids.insert(sink.ids.end(), skip.begin(), skip.end());
}

// Nested records are gathered in a local vector because the outer record needs their ids in `skip`
// first, yet must precede them in the sink.
void function_declaration(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                          DeclarationSink sink) {
  const std::string_view name = typescript_node_name(node, context);
  std::vector<ParsedFunction> nested;
  const NodeIds skip = nested_declarations(node, context, push_scope(scopes, std::string(name)), depth + 1, nested);
  push_scoped_function(node, context, scopes, depth, name, skip, nested, sink);
}

// Methods get no record here; only the functions nested in their bodies are collected, under the
// class name and then the method name.
void class_scope(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                 DeclarationSink sink) {
  const TsSymbols& k = context.k;
  const ScopeStack class_scopes = push_scope(scopes, std::string(typescript_node_name(node, context)));
  const TSNode body = typescript_body(node, k);
  if (ts_node_is_null(body)) return;
  for_each_child(body, [&](TSNode child) {
    if (!ts_node_is_named(child)) return;
    if (is_kind(child, k.method_definition)) {
      const ScopeStack method_scopes = push_scope(class_scopes, std::string(typescript_node_name(child, context)));
      // A method counts as one more level, hence `depth + 1`, while the other members below are
      // searched at the class's own depth.
      const NodeIds found = nested_declarations(child, context, method_scopes, depth + 1, sink.functions);
      sink.ids.insert(sink.ids.end(), found.begin(), found.end());
    } else {
      typescript_declarations(child, context, class_scopes, depth, sink);
    }
  });
}

void namespace_scope(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                     DeclarationSink sink) {
  const TsSymbols& k = context.k;
  const TSNode name = ts_node_child_by_field_id(node, k.field_name);
  // A module declared by a quoted name describes another package, not a scope of this file.
  if (ts_node_is_null(name) || is_kind(name, k.string)) return;
  // The whole name is pushed as one scope, so `namespace A.B` adds a single entry `A.B` rather
  // than two.
  const ScopeStack inner = push_scope(scopes, std::string(node_text(name, context.source)));
  const TSNode body = ts_node_child_by_field_id(node, k.field_body);
  if (ts_node_is_null(body)) return;
  // A namespace lengthens the scope stack but leaves `depth` as it is: a function directly inside
  // it has the depth it would have beside it.
  const NodeIds found = nested_declarations(body, context, inner, depth, sink.functions);
  sink.ids.insert(sink.ids.end(), found.begin(), found.end());
}

// Acts on one node of a declaration kind and returns true; returns false for any other kind.
bool declaration(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                 DeclarationSink sink) {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(node);
  const bool handled = kind == k.function_declaration || kind == k.generator_function_declaration ||
                       kind == k.lexical_declaration || kind == k.variable_declaration || kind == k.class_ ||
                       kind == k.class_declaration || kind == k.abstract_class_declaration || kind == k.module ||
                       kind == k.internal_module;
  // Other kinds must leave before the guard below, or plain statements and expressions would use
  // up nesting levels.
  if (!handled) return false;
  // The guard has to live until the function returns, since it covers the recursion started below.
  // Variable declarations count as well: `const f = () => { const g = () => 1; }` has two
  // definitions open while `g` is read.
  const OpenDefinition open(context, node);
  // Returning true although nothing was recorded keeps the walk from descending into the
  // definition that was passed over. With 100 definitions open, the next one ends here and its
  // line is noted.
  if (!open.entered()) return true;
  if (kind == k.function_declaration || kind == k.generator_function_declaration) {
    function_declaration(node, context, scopes, depth, sink);
  } else if (kind == k.lexical_declaration || kind == k.variable_declaration) {
    for_each_child(node, [&](TSNode child) {
      if (is_kind(child, k.variable_declarator)) typescript_declarator(child, context, scopes, depth, sink);
    });
  } else if (kind == k.module || kind == k.internal_module) {
    namespace_scope(node, context, scopes, depth, sink);
  } else {
    class_scope(node, context, scopes, depth, sink);
  }
  return true;
}

// `existing || function (...) {...}` (the helper a compiler emits once per file, kept when a loader defined it
// first): the name is bound to the function written as the fallback. Any other value is returned as it is.
TSNode fallback_function(TSNode value, const TsContext& context) {
  const TsSymbols& k = context.k;
  // Exactly three children means left side, operator and right side. A comment between them is a
  // child too and would shift the operator away from index 1, so such a value is returned
  // unchanged.
  if (!is_kind(value, k.binary_expression) || ts_node_child_count(value) != 3) return value;
  const std::string_view op = node_text(ts_node_child(value, 1), context.source);
  // In `this && this.h || function (d) {}` the outermost operator is `||`, so the right side is
  // the function. A value whose outermost operator is `&&` does not qualify.
  if (op != "||" && op != "??") return value;
  const TSNode right = ts_node_child_by_field_id(value, k.field_right);
  if (ts_node_is_null(right)) return value;
  const TSNode function = unwrap_expression(right, k);
  return is_function_value(function, k) ? function : value;
}

}  // namespace

// The text given to the marks is cut at the node's end but still begins at offset 0, so the tree's
// byte offsets index it directly and the keyword search does not run on through the rest of the
// file.
void typescript_declarations(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                             DeclarationSink sink) {
  const TsSymbols& k = context.k;
  // Statements, blocks and expressions are searched without recursion: only the declarations recurse, and
  // those are bounded by `OpenDefinition`. A subtree whose text holds no declaration's keyword is not entered,
  // unless it holds an error: recovery may supply a keyword that takes no bytes.
  TextMarks marks(context.source.substr(0, ts_node_end_byte(node)), first_declaration_keyword);
  walk_subtree(node, [&](TSNode current) {
    // The starting node is exempt from the named test, so a caller may start from any node; below
    // it, anonymous tokens are dropped.
    if (!ts_node_eq(current, node) && !ts_node_is_named(current)) return false;
    if (!ts_node_has_error(current) && !marks.any_within(ts_node_start_byte(current), ts_node_end_byte(current))) {
      return false;
    }
    // A handled declaration has already searched its own contents, so descending again would
    // record them twice.
    if (declaration(current, context, scopes, depth, sink)) return false;
    // Function values are not entered, because their contents belong to whatever name they are
    // bound to. In `items.map(x => { const f = () => 1; })` the walk therefore does not reach `f`.
    return !is_function_value(current, k);
  });
}

// Returns true only when a record was pushed for the declarator's own name. False may still mean
// that functions nested in the value were recorded.
bool typescript_declarator(TSNode declarator, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                           DeclarationSink sink) {
  const TsSymbols& k = context.k;
  const TSNode value = ts_node_child_by_field_id(declarator, k.field_value);
  if (ts_node_is_null(value)) return false;
  const TSNode name_node = ts_node_child_by_field_id(declarator, k.field_name);
  // A destructuring pattern offers no single name to bind a function to, so its value is only
  // searched for declarations.
  if (ts_node_is_null(name_node) || !is_kind(name_node, k.identifier)) {
    typescript_declarations(value, context, scopes, depth, sink);
    return false;
  }
  const std::string_view name = node_text(name_node, context.source);
  const TSNode unwrapped = fallback_function(unwrap_expression(value, k), context);
  if (is_function_value(unwrapped, k)) {
    std::vector<ParsedFunction> nested;
    const NodeIds skip =
        nested_declarations(unwrapped, context, push_scope(scopes, std::string(name)), depth + 1, nested);
    push_scoped_function(unwrapped, context, scopes, depth, name, skip, nested, sink);
    return scopes.has_value();
  }
  if (is_kind(unwrapped, k.call_expression)) {
    // `const f = ((cache) => (key) => ...)(init)`: a function called where it is written and handing back a
    // function binds the function it hands back to the name, so that calls of the name have a callee.
    const TSNode callee = ts_node_child_by_field_id(unwrapped, k.field_function);
    const TSNode called = ts_node_is_null(callee) ? callee : unwrap_expression(callee, k);
    // For `const f = ((cache) => (key) => cache[key])(init)`, `called` is the outer arrow and
    // `made` is `(key) => cache[key]`, which is recorded as `f`.
    if (const TSNode made = !ts_node_is_null(called) && is_function_value(called, k) ? returned_function(called, k)
                                                                                     : TSNode{};
        !ts_node_is_null(made)) {
      std::vector<ParsedFunction> nested;
      const NodeIds skip =
          nested_declarations(made, context, push_scope(scopes, std::string(name)), depth + 1, nested);
      push_scoped_function(made, context, scopes, depth, name, skip, nested, sink);
      // The rest of the call, such as helpers declared in the outer function's body, is collected
      // at the scope and depth of `f` itself, not beneath it. `made` is left out because its
      // contents were collected above.
      nested_declarations_outside(unwrapped, made, context, scopes, depth, sink);
      return scopes.has_value();
    }
    const std::vector<TSNode> functions = call_function_arguments(unwrapped, k);
    // With two or more function arguments none of them can stand for the name, so the value falls
    // through to the general search, which does not enter function values.
    if (functions.size() == 1) {
      const TSNode function = functions.front();
      std::vector<ParsedFunction> nested;
      const NodeIds skip =
          nested_declarations(function, context, push_scope(scopes, std::string(name)), depth + 1, nested);
      const std::optional<std::string> wrapper = wrapper_call_name(value, context);
      bool recorded = false;
      // Without a recognised wrapper the function gets no record of its own, but the functions
      // nested in it are still passed on, with the declared name in their scope.
      if (scopes && wrapper) {
        ParsedFunction record = scoped_function_info(function, context, *scopes, depth, name, skip);
        record.extra.set_text("wrapped_by", *wrapper);
        sink.functions.push_back(std::move(record));
        append_records(sink.functions, nested);
        sink.ids.push_back(node_id(function));
        recorded = true;
      } else {
        append_records(sink.functions, nested);
        sink.ids.insert(sink.ids.end(), skip.begin(), skip.end());
      }
      nested_declarations_outside(unwrapped, function, context, scopes, depth, sink);
      return recorded;
    }
  }
  typescript_declarations(value, context, scopes, depth, sink);
  return false;
}

// Starts the walk from the children because the walk refuses to enter a function value, which
// `node` itself often is. Records are appended to `functions`, the ids are returned, and without
// scopes nothing is collected.
NodeIds nested_declarations(TSNode node, TsContext& context, const ScopeStack& scopes, std::uint32_t depth,
                            std::vector<ParsedFunction>& functions) {
  NodeIds ids;
  if (!scopes) return ids;
  const TsSymbols& k = context.k;
  for_each_child(node, [&](TSNode child) {
    if (!ts_node_is_named(child)) return;
    const TSSymbol kind = ts_node_symbol(child);
    // Names, type parameters and type annotations are left out, as they hold no declarations to
    // record.
    if (kind == k.property_identifier || kind == k.type_parameters || kind == k.type_annotation ||
        kind == k.identifier) {
      return;
    }
    typescript_declarations(child, context, scopes, depth, {functions, ids});
  });
  return ids;
}

// Collects from everything under `node` except `target`, whose contents the caller has already
// collected under another scope. For `outer(a, wrap(fn, b), c)` with `fn` as target, the order is
// `a`, `b`, `c`.
void nested_declarations_outside(TSNode node, TSNode target, TsContext& context, const ScopeStack& scopes,
                                 std::uint32_t depth, DeclarationSink sink) {
  const std::uint32_t target_start = ts_node_start_byte(target);
  const std::uint32_t target_end = ts_node_end_byte(target);
  // The walk follows the one path of enclosing nodes down to the target without recursion: the children before
  // the path are collected on the way down, those after it on the way back up.
  std::vector<std::pair<TSNode, TSNode>> path;  // (node on the path, its child that encloses the target)
  TSNode current = node;
  for (;;) {
    TSNode enclosing{};
    for_each_child(current, [&](TSNode child) {
      if (!ts_node_is_named(child)) return true;
      if (ts_node_eq(child, target)) return true;
      // The enclosing child is found by byte range. Stopping at it leaves its later siblings for
      // the way back up, which keeps the records in source order.
      if (ts_node_start_byte(child) <= target_start && ts_node_end_byte(child) >= target_end) {
        enclosing = child;
        return false;
      }
      typescript_declarations(child, context, scopes, depth, sink);
      return true;
    });
    path.emplace_back(current, enclosing);
    // No child encloses the target once it is a direct child of `current`. That last pass has then
    // visited the siblings on both sides, so the way back up skips the step with the null child.
    if (ts_node_is_null(enclosing)) break;
    current = enclosing;
  }
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    if (ts_node_is_null(step->second)) continue;
    bool after = false;
    for_each_child(step->first, [&](TSNode child) {
      if (!after) {
        after = ts_node_eq(child, step->second);
        return;
      }
      if (!ts_node_is_named(child) || ts_node_eq(child, target)) return;
      typescript_declarations(child, context, scopes, depth, sink);
    });
  }
}

// Only calls are opened: a function inside an object or array argument is not found, so `make({
// run: () => 1 })` yields an empty list. A function that is found is not searched further.
std::vector<TSNode> call_function_arguments(TSNode node, const TsSymbols& k) {
  std::vector<TSNode> found;
  // Depth first, in the order the collection visits: a call's curried callee call before its arguments.
  std::vector<TSNode> pending = {node};
  std::vector<TSNode> children;
  while (!pending.empty()) {
    const TSNode n = unwrap_expression(pending.back(), k);
    pending.pop_back();
    if (is_function_value(n, k)) {
      found.push_back(n);
      continue;
    }
    if (!is_kind(n, k.call_expression)) continue;
    children.clear();
    const TSNode callee = ts_node_child_by_field_id(n, k.field_function);
    if (!ts_node_is_null(callee) && is_kind(unwrap_expression(callee, k), k.call_expression)) {
      children.push_back(callee);
    }
    const TSNode arguments = ts_node_child_by_field_id(n, k.field_arguments);
    if (!ts_node_is_null(arguments)) {
      for_each_child(arguments, [&](TSNode argument) {
        if (ts_node_is_named(argument)) children.push_back(argument);
      });
    }
    // The stack pops from the back, so pushing the children in reverse makes the first one come
    // out next.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return found;
}

// Names the wrapper when a call holds exactly one function argument and has one of the accepted
// shapes. `cache(opts)(() => 1)` gives `cache` and `task(function* () {})` gives `task`, while
// `task(() => 1)` gives nothing.
std::optional<std::string> wrapper_call_name(TSNode value, const TsContext& context) {
  const TsSymbols& k = context.k;
  const TSNode call = unwrap_expression(value, k);
  if (!is_kind(call, k.call_expression)) return std::nullopt;
  const std::vector<TSNode> functions = call_function_arguments(call, k);
  if (functions.size() != 1) return std::nullopt;
  const TSNode function = functions.front();

  TSNode holder{};
  for (TSNode up = ts_node_parent(function); !ts_node_is_null(up); up = ts_node_parent(up)) {
    // The kind is tested before the comparison with `call`, so the outermost call can itself be
    // the holder.
    if (is_kind(up, k.call_expression)) {
      holder = up;
      break;
    }
    if (ts_node_eq(up, call)) break;
  }
  if (ts_node_is_null(holder)) return std::nullopt;
  const TSNode callee = ts_node_child_by_field_id(holder, k.field_function);
  if (ts_node_is_null(callee)) return std::nullopt;
  const TSNode u = unwrap_expression(callee, k);
  const bool generator = is_kind(function, k.generator_function);
  bool wrapper = false;
  if (is_kind(u, k.call_expression)) {
    wrapper = true;
  } else if (is_kind(u, k.identifier)) {
    wrapper = generator;
  } else if (is_kind(u, k.member_expression)) {
    const TSNode object = ts_node_child_by_field_id(u, k.field_object);
    // A method call qualifies only for a generator on a capitalized object: `Lib.run(function* ()
    // {})` does, `lib.run(function* () {})` does not.
    wrapper = generator && !ts_node_is_null(object) && is_capitalized_identifier(unwrap_expression(object, k), context);
  }
  if (!wrapper) return std::nullopt;
  // The shape is judged on the call nearest the function, but the name comes from the outermost
  // one: `outer(inner(1)(() => 2))` gives `outer`.
  return innermost_callee_text(call, context);
}

// Follows curried calls down to the first callee that is not a call, so `a.b(x)(y)` gives `a.b`.
// The result is empty if the node is not a call or a callee is missing.
std::optional<std::string> innermost_callee_text(TSNode call, const TsContext& context) {
  const TsSymbols& k = context.k;
  TSNode c = unwrap_expression(call, k);
  for (;;) {
    if (!is_kind(c, k.call_expression)) return std::nullopt;
    const TSNode callee = ts_node_child_by_field_id(c, k.field_function);
    if (ts_node_is_null(callee)) return std::nullopt;
    const TSNode unwrapped = unwrap_expression(callee, k);
    if (!is_kind(unwrapped, k.call_expression)) return std::string(node_text(unwrapped, context.source));
    c = unwrapped;
  }
}

bool is_capitalized_identifier(TSNode node, const TsContext& context) {
  if (!is_kind(node, context.k.identifier)) return false;
  const std::string_view text = node_text(node, context.source);
  // U8_NEXT reads a byte before it checks any length, so empty text must not reach it.
  if (text.empty()) return false;
  std::int32_t at = 0;
  UChar32 first = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()), first);
  // U8_NEXT yields a negative value for ill-formed UTF-8, which counts as not capitalized. Letters
  // beyond ASCII are recognised, and a leading `_` or `$` is not uppercase.
  return first >= 0 && u_hasBinaryProperty(first, UCHAR_UPPERCASE);
}

}  // namespace vantrel::ingest::typescript
