/*
 * Compares two texts by edit distance or by shared tokens, normalises a text and cuts it into
 * n-grams. The bodies evaluate their arguments before they test for Null, so an evaluation error
 * is reported even beside a Null text. Token sets are built by one helper for both sides of a
 * comparison and hold views, so the evaluated values must stay alive until the result is computed.
 * Positions are byte offsets that advance by whole characters.
 */
#include <string>
#include <string_view>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/executor/scalar_functions/text_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_bodies.hpp"
#include "text/unicode_text.hpp"
#include "text/utf8.hpp"

// Similarity and normalisation of texts, all counted in characters.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// The tokens borrow from the texts the call evaluated, which outlive the sets.
using TokenSet = hashing::FlatHashSet<std::string_view>;

// Without a separator: the maximal runs of non-white-space characters. With one: the pieces between its
// occurrences, empty ones included; an empty separator gives the empty text and every single character.
TokenSet token_set(std::string_view text, const std::string* separator) {
  TokenSet tokens;
  if (separator == nullptr) {
    // npos means that no run is open; otherwise start is the byte offset of the open run's first
    // character.
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size();) {
      const text::Utf8Char c = text::utf8_char_at(text, pos);
      const bool space = text::is_unicode_white_space(c.scalar);
      if (space && start != std::string_view::npos) {
        tokens.insert(text.substr(start, pos - start));
        start = std::string_view::npos;
      } else if (!space && start == std::string_view::npos) {
        start = pos;
      }
      pos += c.length;
    }
    // A run that reaches the end of the text meets no white space to close it, so it is added
    // here.
    if (start != std::string_view::npos) tokens.insert(text.substr(start));
    return tokens;
  }
  if (separator->empty()) {
    tokens.insert(std::string_view());
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t length = text::utf8_char_at(text, pos).length;
      tokens.insert(text.substr(pos, length));
      pos += length;
    }
    return tokens;
  }
  std::size_t from = 0;
  for (std::size_t hit = text.find(*separator); hit != std::string_view::npos;
       hit = text.find(*separator, from)) {
    tokens.insert(text.substr(from, hit - from));
    from = hit + separator->size();
  }
  // The piece after the last occurrence is added even when empty, so a non-empty separator gives
  // at least one token: "a,b," gives a, b and the empty text.
  tokens.insert(text.substr(from));
  return tokens;
}

}  // namespace

EvalResult text_edit_distance_body(const ScalarCall& call) {
  if (auto counted = require_argument_count(call, 2, 2, "text_edit_distance() requires 2 arguments"); !counted)
    return fail(std::move(counted.error()));
  auto a = text_argument(call, 0);
  if (!a) return a;
  auto b = text_argument(call, 1);
  if (!b) return b;
  if (a->is_null() || b->is_null()) return Value::null();
  return Value::int64(static_cast<std::int64_t>(expression::edit_distance(a->as_string(), b->as_string())));
}

EvalResult text_normalize_body(const ScalarCall& call) {
  if (auto counted = require_argument_count(call, 1, 1, "text_normalize() requires 1 argument"); !counted)
    return fail(std::move(counted.error()));
  auto subject = text_argument(call, 0);
  if (!subject || subject->is_null()) return subject;
  const std::string& text = subject->as_string();
  std::string out;
  out.reserve(text.size());
  // Starts set, so leading white space writes nothing; runs of white space write one blank; punctuation and
  // symbols vanish without touching the flag, so "a - b" keeps one blank and "foo-bar" none.
  bool after_space = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const text::Utf8Char c = text::utf8_char_at(text, pos);
    if (text::is_alphanumeric(c.scalar)) {
      // The character is mapped from its own bytes because lower case may take more than one
      // character, which append_lower_case can write directly.
      text::append_lower_case(out, std::string_view(text).substr(pos, c.length));
      after_space = false;
    } else if (text::is_unicode_white_space(c.scalar) && !after_space) {
      out += ' ';
      after_space = true;
    }
    pos += c.length;
  }
  // The flag never lets two blanks follow each other, so removing one is enough. "Foo-Bar  Baz! "
  // is built as "foobar baz " and ends as "foobar baz".
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return Value::string(std::move(out));
}

EvalResult text_jaccard_body(const ScalarCall& call) {
  if (auto counted = require_argument_count(call, 2, 3, "text_jaccard() requires 2-3 arguments: (a, b [, separator])");
      !counted)
    return fail(std::move(counted.error()));
  auto a = text_argument(call, 0);
  if (!a) return a;
  auto b = text_argument(call, 1);
  if (!b) return b;
  // A null pointer selects splitting at white space, which differs from an empty separator. The
  // value is declared outside the block below because the pointer refers to the string inside it.
  const std::string* separator = nullptr;
  EvalResult separator_value = Value::null();
  if (call.args.size() == 3) {
    separator_value = argument(call, 2);
    if (!separator_value) return separator_value;
    // A Null separator is refused as well; only leaving the argument out selects white space.
    if (!separator_value->is(ValueKind::String)) return fail("text_jaccard(): separator must be a string");
    separator = &separator_value->as_string();
  }
  if (a->is_null() || b->is_null()) return Value::null();
  const TokenSet left = token_set(a->as_string(), separator);
  const TokenSet right = token_set(b->as_string(), separator);
  // Two texts without tokens count as equal, and the division of 0 by 0 below is avoided. This
  // arises only without a separator, since token_set returns at least one token with one.
  if (left.empty() && right.empty()) return Value::float64(1.0);
  std::size_t shared = 0;
  for (const std::string_view token : left) shared += right.contains(token) ? 1 : 0;
  // Tokens in both sets were counted twice, so they are taken off once. "a b c" and "b c d" share
  // 2 tokens, the union has 3 + 3 - 2 = 4, and the result is 0.5.
  const std::size_t either = left.size() + right.size() - shared;
  return Value::float64(static_cast<double>(shared) / static_cast<double>(either));
}

EvalResult text_ngrams_body(const ScalarCall& call) {
  if (auto counted = require_argument_count(call, 2, 2, "text_ngrams() requires 2 arguments: (string, n)"); !counted)
    return fail(std::move(counted.error()));
  auto subject = text_argument(call, 0);
  if (!subject) return subject;
  auto n_value = argument(call, 1);
  if (!n_value) return n_value;
  const auto n = int64_of(*n_value);
  // An n below 1 is an error even when the text is Null, because this test comes before the Null
  // test.
  if (n && *n < 1) return fail("text_ngrams(): n must be \u2265 1");
  if (subject->is_null() || !n) return Value::null();
  const std::string& text = subject->as_string();
  const auto chars = static_cast<std::int64_t>(tessel::text::utf8_char_count(text));
  Value::List grams;
  // This must precede the reserve: with n = 5 and 3 characters, 3 - 5 + 1 is negative and would
  // turn into a huge size when cast.
  if (*n > chars) return Value::list(std::move(grams));
  grams.reserve(static_cast<std::size_t>(chars - *n + 1));
  // A window of n characters slides one character at a time; both ends advance by whole characters.
  std::size_t begin = 0;
  std::size_t end = text::utf8_offset_of(text, static_cast<std::size_t>(*n));
  // Four characters with n = 2 give 4 - 2 + 1 = 3 windows: "abcd" becomes "ab", "bc" and "cd".
  for (std::int64_t i = 0; i + *n <= chars; ++i) {
    grams.push_back(Value::string(text.substr(begin, end - begin)));
    begin += text::utf8_char_at(text, begin).length;
    // The last window already ends at the end of the text, where there is no further character to
    // read.
    if (end < text.size()) end += text::utf8_char_at(text, end).length;
  }
  return Value::list(std::move(grams));
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
