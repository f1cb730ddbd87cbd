/*
 * Reads single facts from Python syntax nodes and names: visibility, decorators, docstrings,
 * annotations and assigned values. The functions keep no state, and most look through a node's
 * direct children by symbol. A missing part comes back as a null node or an empty optional, which
 * callers test before use. Results typed as string_view point into the source text or at literals,
 * so the source must outlive them.
 */
#include "parsers/python/python_readers.hpp"

#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::python {

std::string_view python_visibility(std::string_view name) {
  if (name.empty() || !name.starts_with('_')) return "public";
  // The two tests may overlap, so "__" and "___" are public as well as "__init__", while "_" and
  // "__x" are private.
  if (name.size() >= 2 && name.starts_with("__") && name.ends_with("__")) return "public";
  return "private";
}

bool is_constant_name(std::string_view name) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  // A single letter is refused, so a type variable such as T is no constant. "MAX_2" passes, "Max"
  // and "_MAX" do not, and letters outside ASCII fail.
  if (name.size() < 2 || !upper(name.front())) return false;
  for (char c : name.substr(1)) {
    if (!upper(c) && c != '_' && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string_view definition_name(TSNode definition, std::string_view source) {
  const TSNode name = first_child_of(definition, PythonSymbols::get().identifier);
  if (ts_node_is_null(name)) return "unknown";
  return node_text(name, source);
}

TSNode definition_body(TSNode definition) { return first_child_of(definition, PythonSymbols::get().block); }

TSNode decorated_target(TSNode decorated) {
  const PythonSymbols& k = PythonSymbols::get();
  TSNode found{};
  // The decorators come before the definition among the children; returning true moves past them
  // and false stops at the first match.
  for_each_child(decorated, [&](TSNode child) {
    if (!is_kind(child, k.class_definition) && !is_kind(child, k.function_definition)) return true;
    found = child;
    return false;
  });
  return found;
}

std::vector<std::string> decorator_texts(TSNode decorated, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  std::vector<std::string> texts;
  for_each_child(decorated, [&](TSNode child) {
    if (!is_kind(child, k.decorator)) return;
    std::string_view text = trim_unicode_space(node_text(child, source));
    // One "@" is removed: "@app.get('/x')" gives app.get('/x').
    if (text.starts_with('@')) text.remove_prefix(1);
    texts.emplace_back(text);
  });
  return texts;
}

std::optional<std::vector<std::string>> optional_decorator_texts(TSNode decorated, std::string_view source) {
  if (ts_node_is_null(decorated)) return std::nullopt;
  return decorator_texts(decorated, source);
}

namespace {

// The docstring text with its quotes removed; a prefixed literal (r"", f"", b"") is kept as written.
std::string strip_docstring_quotes(std::string_view text) {
  if (text.empty()) return {};
  const bool triple_double = text.starts_with(R"(""")") && text.ends_with(R"(""")");
  const bool triple_single = text.starts_with("'''") && text.ends_with("'''");
  // Triple quotes are tested first, or the single-quote case would strip one quote from each side
  // and leave two. The length of 6 keeps opening and closing quotes from overlapping and size - 6
  // from wrapping; six quotes alone give an empty text.
  if (text.size() >= 6 && (triple_double || triple_single)) {
    return std::string(trim_unicode_space(text.substr(3, text.size() - 6)));
  }
  const char first = text.front();
  // A lone quote character has size 1 and is returned unchanged, because its first and last
  // character are the same one.
  if (text.size() >= 2 && (first == '"' || first == '\'') && text.back() == first) {
    return std::string(trim_unicode_space(text.substr(1, text.size() - 2)));
  }
  return std::string(text);
}

}  // namespace

std::optional<std::string> python_docstring(TSNode definition, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSNode body = definition_body(definition);
  if (ts_node_is_null(body)) return std::nullopt;
  TSNode first{};
  for_each_child(body, [&](TSNode child) {
    if (is_kind(child, k.comment)) return true;
    first = child;
    return false;
  });
  // The string must be a direct child of the first statement, so "x = 'text'" at the top of a body
  // is not a docstring.
  if (ts_node_is_null(first) || !is_kind(first, k.expression_statement)) return std::nullopt;
  const TSNode literal = first_child_of(first, k.string);
  if (ts_node_is_null(literal)) return std::nullopt;
  return strip_docstring_quotes(node_text(literal, source));
}

std::optional<std::string> annotation_text(TSNode assignment, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  std::optional<std::string> type;
  for_each_child(assignment, [&](TSNode child) {
    if (is_kind(child, k.type)) type = std::string(node_text(child, source));
  });
  return type;
}

TSNode value_after_equals(TSNode node) {
  const PythonSymbols& k = PythonSymbols::get();
  bool passed_equals = false;
  TSNode value{};
  for_each_child(node, [&](TSNode child) {
    if (!passed_equals) {
      // The "=" must be an unnamed token. In "X: int = 5" the name and the type are passed over
      // before it, and 5 is the result; "X: int" has no "=" and gives a null node.
      passed_equals = !ts_node_is_named(child) && is_kind(child, k.equals);
      return true;
    }
    if (!ts_node_is_named(child)) return true;
    value = child;
    return false;
  });
  return value;
}

bool holds_statements(TSNode node) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSSymbol kind = ts_node_symbol(node);
  // The clauses are listed beside their statements because they stand between a statement and its
  // block: a walk that stopped at an else_clause would miss the definitions under it.
  return kind == k.block || kind == k.module || kind == k.function_definition || kind == k.class_definition ||
         kind == k.decorated_definition || kind == k.if_statement || kind == k.elif_clause || kind == k.else_clause ||
         kind == k.for_statement || kind == k.while_statement || kind == k.try_statement ||
         kind == k.except_clause || kind == k.finally_clause || kind == k.with_statement ||
         kind == k.match_statement || kind == k.case_clause || ts_node_has_error(node);
}

}  // namespace vantrel::ingest::python
