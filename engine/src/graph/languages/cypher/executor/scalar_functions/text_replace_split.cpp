/*
 * Replaces occurrences of one text in another and splits a text at a delimiter. Both bodies check
 * the argument count, evaluate their arguments from left to right and only then decide on Null, so
 * an error in a later argument wins over a Null subject. The replacing is done here, the splitting
 * by split_text.
 */
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/scalar_functions/text_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_split.hpp"
#include "text/unicode_text.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// Every non-overlapping occurrence, left to right; an empty search puts the replacement before every character
// and once at the end.
std::string replace_all(std::string_view text, std::string_view search, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  if (search.empty()) {
    for (std::size_t pos = 0; pos < text.size();) {
      // Stepping by the character's whole length keeps the replacement from landing between the
      // bytes of one character. An empty text skips the loop and yields the replacement once.
      const std::size_t length = text::utf8_char_at(text, pos).length;
      out += replacement;
      out += text.substr(pos, length);
      pos += length;
    }
    out += replacement;
    return out;
  }
  std::size_t from = 0;
  // The search resumes behind the hit in the source text, so inserted text is never searched
  // again. Replacing "aa" by "b" in "aaa" hits at 0, resumes at 2, finds no more and gives "ba".
  for (std::size_t hit = text.find(search); hit != std::string_view::npos; hit = text.find(search, from)) {
    out += text.substr(from, hit - from);
    out += replacement;
    from = hit + search.size();
  }
  out += text.substr(from);
  return out;
}

}  // namespace

EvalResult replace_body(const ScalarCall& call) {
  if (auto counted =
          require_argument_count(call, 3, 3, "replace() requires 3 arguments: string, search, replacement");
      !counted)
    return fail(std::move(counted.error()));
  auto subject = text_argument(call, 0);
  if (!subject) return subject;
  auto search = argument(call, 1);
  if (!search) return search;
  auto replacement = argument(call, 2);
  if (!replacement) return replacement;
  // A search or replacement that is not a String gives Null, not an error.
  if (subject->is_null() || !search->is(ValueKind::String) || !replacement->is(ValueKind::String))
    return Value::null();
  return Value::string(replace_all(subject->as_string(), search->as_string(), replacement->as_string()));
}

EvalResult split_body(const ScalarCall& call) {
  if (auto counted = require_argument_count(call, 2, 2, "split() requires 2 arguments: string, delimiter"); !counted)
    return fail(std::move(counted.error()));
  auto subject = text_argument(call, 0);
  if (!subject) return subject;
  auto delimiter = argument(call, 1);
  if (!delimiter) return delimiter;
  if (subject->is_null() || !delimiter->is(ValueKind::String)) return Value::null();
  return split_text(subject->as_string(), delimiter->as_string());
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
