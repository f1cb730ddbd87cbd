#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/languages/cypher/executor/eval_result.hpp"

// Lists given as values or as text holding a list literal ("[1, 'a']"), the one place where such text is read.
namespace tessel::graph::languages::cypher::executor {

// A coerced list argument: the caller's list borrowed in place, a list read from text, or Null.
struct ListArg {
  std::variant<const Value::List*, Value::List, std::monostate> v;

  bool is_null() const noexcept { return v.index() == 2; }
  // The elements; empty for Null.
  const Value::List& items() const noexcept;
};

// A List (borrowed), Null, or a String whose trimmed text is bracketed; anything else fails with
// "{name} expects a list, got {kind}".
Outcome<ListArg> expect_list_arg(const Value& value, std::string_view name);
// As above but always owned; Null gives an empty list.
Outcome<Value::List> expect_owned_list(const Value& value, std::string_view name);

// Never fails: a text that is not a bracketed list, and any kind but List and String, give an empty list.
Value::List parse_list_literal_text(const Value& value);
// A String holding a list literal becomes that List; any other value is left as it is. For the operations
// that take a list or a single value alike (UNWIND), which must still read list text as the list it spells.
void read_list_text_in_place(Value& value);

// One key of a map literal held as text ("{a: 1, 'b': 'x'}"), or none.
std::optional<Value> map_literal_text_get(std::string_view text, std::string_view key);

// Pieces between commas outside quotes and brackets; white space kept; always at least one piece.
std::vector<std::string_view> split_top_level_commas(std::string_view text);

// One literal item: Null, Int64, Float64, Boolean, String or NodeRef ("'__nref:42'"); nested lists and maps
// and unquoted words stay text.
Value parse_literal_item_text(std::string_view text);

}  // namespace tessel::graph::languages::cypher::executor
