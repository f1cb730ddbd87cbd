/*
 * Reads single facts off a syntax node by looking at its children, siblings or parent and
 * comparing their numeric kinds with those in `context.k`. A missing fact comes back as "unknown",
 * a null node or an empty optional, so callers test the result instead of catching an error.
 * Member names start from `typescript_node_name` and fall back to the computed key, while the
 * function finders build on `unwrap_expression` and `is_function_value`, so that parentheses or a
 * type assertion do not hide a function. No state is kept between calls, so the readers need no
 * particular order.
 */
#include "parsers/typescript/typescript_readers.hpp"

#include "parsers/shared/doc_comment.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::typescript {

// The scan stops at the first match, so `class View extends Base` gives `View` before the heritage
// is reached. Callers compare the result with "unknown" to learn that no name was found, so that
// text cannot change here alone.
std::string_view typescript_node_name(TSNode node, const TsContext& context) {
  const TsSymbols& k = context.k;
  std::string_view name = "unknown";
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind != k.property_identifier && kind != k.type_identifier && kind != k.identifier) return true;
    name = node_text(child, context.source);
    return false;
  });
  return name;
}

std::optional<std::string> computed_key_name(TSNode key, const TsContext& context) {
  const TsSymbols& k = context.k;
  if (ts_node_is_null(key)) return std::nullopt;
  // Accepts the bracketed key node, which is opened here, as well as the bare expression inside
  // it. A bracketed key that also holds a comment has two named children and yields nothing.
  if (is_kind(key, k.computed_property_name)) {
    if (ts_node_named_child_count(key) != 1) return std::nullopt;
    key = ts_node_named_child(key, 0);
  }
  if (!is_kind(key, k.identifier)) return std::nullopt;
  const std::string_view text = node_text(key, context.source);
  std::string name;
  name.reserve(text.size() + 2);
  name.append("[").append(text).append("]");
  return name;
}

std::string typescript_member_name(TSNode node, const TsContext& context) {
  const std::string_view name = typescript_node_name(node, context);
  // The identifier in `[kReset]` sits one level below the method's own children, so the plain
  // lookup misses it and this second attempt is needed. When the key is not a plain name,
  // "unknown" stands.
  if (name == "unknown" && is_kind(node, context.k.method_definition)) {
    const TSNode key = ts_node_child_by_field_id(node, context.k.field_name);
    if (!ts_node_is_null(key) && is_kind(key, context.k.computed_property_name)) {
      if (std::optional<std::string> computed = computed_key_name(key, context)) return std::move(*computed);
    }
  }
  return std::string(name);
}

TSNode typescript_body(TSNode node, const TsSymbols& k) {
  // A zero-initialised TSNode is what `ts_node_is_null` reports as null, so finding no body needs
  // no separate flag.
  TSNode body{};
  for_each_child(node, [&](TSNode child) {
    if (!is_kind(child, k.class_body) && !is_kind(child, k.statement_block)) return true;
    body = child;
    return false;
  });
  return body;
}

std::string_view typescript_visibility(TSNode node, const TsContext& context) {
  // Tested first, so an export wins over a modifier. Just the direct parent counts: in `export
  // const a = 1` the declaration answers "export", but its declarator would not.
  const TSNode parent = ts_node_parent(node);
  if (!ts_node_is_null(parent) && is_kind(parent, context.k.export_statement)) return "export";
  const TSNode modifier = first_child_of(node, context.k.accessibility_modifier);
  if (ts_node_is_null(modifier)) return "private";
  const std::string_view text = node_text(modifier, context.source);
  if (text == "private") return "private";
  if (text == "protected") return "protected";
  return "public";
}

std::optional<std::string> jsdoc_docstring(TSNode node, const TsContext& context) {
  // Looks one named sibling back and no further, so another named node between the comment and the
  // declaration means no docstring.
  const TSNode previous = ts_node_prev_named_sibling(node);
  if (ts_node_is_null(previous) || !is_kind(previous, context.k.comment)) return std::nullopt;
  return block_doc_comment(node_text(previous, context.source));
}

std::vector<std::string> preceding_decorators(TSNode node, const TsContext& context) {
  std::vector<std::string> decorators;
  for (TSNode sibling = ts_node_prev_named_sibling(node); !ts_node_is_null(sibling);
       sibling = ts_node_prev_named_sibling(sibling)) {
    if (is_kind(sibling, context.k.comment)) continue;
    // The first sibling that is neither a comment nor a decorator ends the search; going on would
    // collect the decorators of an earlier member.
    if (!is_kind(sibling, context.k.decorator)) break;
    std::string_view text = trim_unicode_space(node_text(sibling, context.source));
    if (text.starts_with('@')) text.remove_prefix(1);
    decorators.emplace_back(text);
  }
  // Found walking backwards: put them back into source order.
  return {decorators.rbegin(), decorators.rend()};
}

namespace {

void read_heritage_clause(TSNode clause, const TsContext& context, std::vector<std::string>& names) {
  const TsSymbols& k = context.k;
  for_each_child(clause, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.identifier || kind == k.type_identifier || kind == k.member_expression) {
      names.emplace_back(node_text(child, context.source));
    } else if (kind == k.generic_type) {
      // Takes the base name and drops the type arguments: `implements Repo<Item>` adds `Repo`.
      // `Item` lies deeper, inside the argument list, and is not a direct child.
      for_each_child(child, [&](TSNode part) {
        if (!is_kind(part, k.type_identifier) && !is_kind(part, k.identifier)) return true;
        names.emplace_back(node_text(part, context.source));
        return false;
      });
    }
  });
}

// Clauses may hang directly on the node, as in an interface, or inside a `class_heritage` child,
// as in a class. `nested` permits that one extra level and stops a second descent.
void read_heritage_children(TSNode node, const TsContext& context, HeritageNames& names, bool nested) {
  const TsSymbols& k = context.k;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.extends_clause || kind == k.extends_type_clause) {
      read_heritage_clause(child, context, names.extends);
    } else if (kind == k.implements_clause) {
      read_heritage_clause(child, context, names.implements);
    } else if (kind == k.class_heritage && !nested) {
      read_heritage_children(child, context, names, true);
    }
  });
}

}  // namespace

HeritageNames heritage_names(TSNode node, const TsContext& context) {
  HeritageNames names;
  read_heritage_children(node, context, names, false);
  return names;
}

TSNode unwrap_expression(TSNode node, const TsSymbols& k) {
  for (;;) {
    const TSSymbol kind = ts_node_symbol(node);
    if (kind != k.as_expression && kind != k.non_null_expression && kind != k.satisfies_expression &&
        kind != k.parenthesized_expression) {
      return node;
    }
    if (ts_node_named_child_count(node) == 0) return node;
    // In each of the four wrappers the wrapped expression comes before any type, so the first
    // named child is the way inward: `(run as Handler)!` goes through the non-null, parenthesized
    // and `as` nodes to `run`.
    node = ts_node_named_child(node, 0);
  }
}

bool is_function_value(TSNode node, const TsSymbols& k) {
  const TSSymbol kind = ts_node_symbol(node);
  return kind == k.function_expression || kind == k.generator_function || kind == k.arrow_function;
}

TSNode returned_function(TSNode function, const TsSymbols& k) {
  const TSNode body = ts_node_child_by_field_id(function, k.field_body);
  if (ts_node_is_null(body)) return {};
  // An arrow function without braces has its result as its body: `() => () => 1` hands back the
  // inner arrow function.
  if (!is_kind(body, k.statement_block)) {
    const TSNode value = unwrap_expression(body, k);
    return is_function_value(value, k) ? value : TSNode{};
  }
  // Every `return` of this body, those in nested blocks included; the returns of nested functions, methods and
  // classes are theirs, not this function's.
  TSNode returned{};
  std::size_t returns = 0;
  walk_subtree(body, [&](TSNode node) {
    const TSSymbol kind = ts_node_symbol(node);
    if (!ts_node_eq(node, body) && (is_function_value(node, k) || kind == k.function_declaration ||
                                    kind == k.generator_function_declaration || kind == k.method_definition ||
                                    kind == k.class_body)) {
      // Returning false prunes this subtree but lets the walk go on to the siblings, which the
      // count of returns depends on.
      return false;
    }
    if (kind != k.return_statement) return true;
    ++returns;
    // A bare `return;` is counted but sets nothing, so it still disqualifies a body that returns a
    // function elsewhere.
    if (ts_node_named_child_count(node) == 1) returned = unwrap_expression(ts_node_named_child(node, 0), k);
    return false;
  });
  // With two returns `returned` holds one of them, which is why the count is checked before the
  // node is used.
  return returns == 1 && !ts_node_is_null(returned) && is_function_value(returned, k) ? returned : TSNode{};
}

TSNode default_exported_function(TSNode value, const TsSymbols& k) {
  value = unwrap_expression(value, k);
  // Operands nest to the left (`a && b && function f() {}`), so the function is always the right one.
  while (is_kind(value, k.binary_expression)) {
    const TSNode right = ts_node_child_by_field_id(value, k.field_right);
    if (ts_node_is_null(right)) return {};
    value = unwrap_expression(right, k);
  }
  if (!is_kind(value, k.function_expression) && !is_kind(value, k.generator_function)) return {};
  // An anonymous function is refused, so callers can rely on a non-null result having a name.
  // Arrow functions were turned away above, since they cannot carry one.
  return ts_node_is_null(ts_node_child_by_field_id(value, k.field_name)) ? TSNode{} : value;
}

std::optional<std::string> import_source(TSNode node, const TsContext& context) {
  TSNode source = ts_node_child_by_field_id(node, context.k.field_source);
  // The fallback is limited to imports, so a string inside an export statement without a source is
  // not mistaken for a module.
  if (ts_node_is_null(source) && is_kind(node, context.k.import_statement)) {
    source = first_child_of(node, context.k.string);
  }
  if (ts_node_is_null(source)) return std::nullopt;
  std::string_view text = node_text(source, context.source);
  const auto is_quote = [](char c) { return c == '"' || c == '\'' || c == '`'; };
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  // Stripping both ends turns `''` into an empty text, which counts as no source.
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string annotation_text(TSNode annotation, const TsContext& context) {
  std::string_view text = node_text(annotation, context.source);
  if (text.starts_with(':')) text.remove_prefix(1);
  return std::string(trim_unicode_space(text));
}

}  // namespace vantrel::ingest::typescript
