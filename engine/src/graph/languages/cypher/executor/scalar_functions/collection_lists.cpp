/*
 * Implements the size, end, tail and reverse functions over lists and texts. Each body checks its
 * argument count first, since argument() relies on that, then evaluates the first argument and
 * passes an evaluation failure on unchanged. Values that are not already lists go through the
 * shared list coercion or, for reverse, through a string form that may itself spell a list.
 */
#include <algorithm>
#include <string>

#include "graph/languages/cypher/executor/expression/argument_coercions.hpp"
#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/collection_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/collection_size.hpp"
#include "text/unicode_text.hpp"

// Sizes and the list ends; each works on the value the call evaluated, which belongs to the call.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

Status require_exactly_one(const ScalarCall& call) {
  if (call.args.size() != 1) return fail(std::string(call.name) + "() requires 1 argument");
  return {};
}

// Used by size() and length(), which read only args[0]: further arguments are accepted but not
// evaluated.
Status require_at_least_one(const ScalarCall& call) {
  if (call.args.empty()) return fail(std::string(call.name) + "() requires at least one argument");
  return {};
}

enum class ListEnd { First, Last };

// head() and last(): Null stays Null, an empty list gives Null.
EvalResult list_end(const ScalarCall& call, ListEnd end) {
  if (auto counted = require_exactly_one(call); !counted) return fail(std::move(counted.error()));
  auto value = argument(call, 0);
  if (!value) return value;
  auto list = expect_list_arg(*value, end == ListEnd::First ? "head()" : "last()");
  if (!list) return fail(std::move(list.error()));
  const Value::List& items = list->items();
  // This must come before the return below, because front() and back() are undefined on an empty
  // list.
  if (items.empty()) return Value::null();
  return end == ListEnd::First ? items.front() : items.back();
}

// The characters of a text in reverse order (combining sequences are not kept together).
std::string reverse_characters(std::string_view text) {
  std::string out(text.size(), '\0');
  // Characters are read forwards and written from the end backwards, each with its bytes in their
  // own order, so the result stays valid UTF-8. For "aé" (3 bytes), "a" lands at offset 2 and the
  // two bytes of "é" at offset 0. The character lengths must add up to the text's size.
  std::size_t write = text.size();
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = text::utf8_char_at(text, pos).length;
    write -= length;
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(pos), length, out.begin() + static_cast<std::ptrdiff_t>(write));
    pos += length;
  }
  return out;
}

}  // namespace

EvalResult size_body(const ScalarCall& call) {
  if (auto counted = require_at_least_one(call); !counted) return fail(std::move(counted.error()));
  auto value = argument(call, 0);
  if (!value) return value;
  return value_size(*value, "size()", " or a string");
}

EvalResult length_body(const ScalarCall& call) {
  if (auto counted = require_at_least_one(call); !counted) return fail(std::move(counted.error()));
  // A variable the row holds as a path is answered from its stored hop count, without evaluating
  // the variable into a value. Any other argument is evaluated, and a path value then counts its
  // relationships.
  if (const auto* variable = call.args[0].as<expr::Variable>()) {
    if (const PathBinding* path = call.row.path(variable->name))
      return Value::int64(static_cast<std::int64_t>(path->hops));
  }
  auto value = argument(call, 0);
  if (!value) return value;
  if (value->is(ValueKind::Path)) return Value::int64(static_cast<std::int64_t>(value->as_path().rels.size()));
  return value_size(*value, "length()", ", a string or a path");
}

EvalResult head_body(const ScalarCall& call) { return list_end(call, ListEnd::First); }

EvalResult last_body(const ScalarCall& call) { return list_end(call, ListEnd::Last); }

EvalResult tail_body(const ScalarCall& call) {
  if (auto counted = require_exactly_one(call); !counted) return fail(std::move(counted.error()));
  auto value = argument(call, 0);
  if (!value) return value;
  if (value->is(ValueKind::List)) {
    Value::List& items = value->as_list();
    // The list belongs to this call, so its first element is erased in place and the rest moved
    // out without a copy. An empty list stays empty.
    if (!items.empty()) items.erase(items.begin());
    return std::move(*value);
  }
  auto list = expect_list_arg(*value, "tail()");
  if (!list) return fail(std::move(list.error()));
  // Null is told apart from an empty list here: the former gives Null, the latter an empty list.
  if (list->is_null()) return Value::null();
  const Value::List& items = list->items();
  return Value::list(items.empty() ? Value::List() : Value::List(items.begin() + 1, items.end()));
}

EvalResult reverse_body(const ScalarCall& call) {
  if (auto counted = require_exactly_one(call); !counted) return fail(std::move(counted.error()));
  auto value = argument(call, 0);
  // Null leaves before the coercion below, so it is not reversed as text.
  if (!value || value->is_null()) return value;
  if (value->is(ValueKind::List)) {
    std::reverse(value->as_list().begin(), value->as_list().end());
    return std::move(*value);
  }
  const Value text = expression::coerce_to_string(*value);
  const std::string& s = text.as_string();
  const auto first = s.find_first_not_of(" \t\n\r\f\v");
  const auto last = s.find_last_not_of(" \t\n\r\f\v");
  // A text whose first and last characters other than white space are brackets is reversed as a
  // list, so " [1, 2] " swaps its two items rather than its characters. An empty or blank text
  // gives npos and must be ruled out before s is indexed; it is then reversed as plain text. A
  // lone "[" also stays text, as the same character cannot be both brackets.
  if (first != std::string::npos && s[first] == '[' && s[last] == ']') {
    Value::List items = parse_list_literal_text(text);
    std::reverse(items.begin(), items.end());
    return Value::list(std::move(items));
  }
  return Value::string(reverse_characters(s));
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
