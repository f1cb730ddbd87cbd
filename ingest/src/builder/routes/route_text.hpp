#pragma once

// Readers of the argument texts of route declarations. They read literals only and evaluate nothing: a path
// built from a variable, a prefixed literal (f'', r'', b'') or a keyword argument is not a literal path here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest::routes {

// The leading string literal of an argument text, verbatim between its quotes (escapes are not decoded), after
// blanks, tabs and line breaks; none when the text does not start with a quote or the literal is not closed.
std::optional<std::string_view> first_string_literal(std::string_view text);

// The index of the quote that closes the string opened by the quote at `open`, a backslash stepping over the
// character after it; the length of the text when the string is not closed.
std::size_t closing_quote(std::string_view text, std::size_t open);

// Where the argument that starts at `start` ends: the index of the first comma outside strings and brackets,
// or the length of the text.
std::size_t argument_end(std::string_view text, std::size_t start);

// A decorator written as a call, `receiver.method(arguments)`: the method segment and receiver in ASCII lower
// case (the receiver empty when the name has no "." or an empty segment before the last ".") and the
// arguments between the first "(" and the last ")", untrimmed.
struct DecoratorCall {
  std::string method;
  std::string receiver;
  std::string_view arguments;
};

// None when the text has no "(" or no ")" after it.
std::optional<DecoratorCall> decorator_call(std::string_view decorator);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace vantrel::ingest::routes
