/*
 * Cuts a text into a list of owned strings, either at a delimiter or into characters.
 */
#include "graph/languages/cypher/executor/scalar_functions/text_split.hpp"

#include <string>

#include "text/unicode_text.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

using datatypes::Value;

Value split_text(std::string_view text, std::string_view delimiter) {
  Value::List pieces;
  // This comes before the empty delimiter's case, whose loop would return an empty list for an
  // empty text.
  if (text.empty()) {
    pieces.push_back(Value::string(std::string()));
    return Value::list(std::move(pieces));
  }
  if (delimiter.empty()) {
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t length = text::utf8_char_at(text, pos).length;
      pieces.push_back(Value::string(std::string(text.substr(pos, length))));
      pos += length;
    }
    return Value::list(std::move(pieces));
  }
  std::size_t from = 0;
  for (std::size_t hit = text.find(delimiter); hit != std::string_view::npos; hit = text.find(delimiter, from)) {
    pieces.push_back(Value::string(std::string(text.substr(from, hit - from))));
    from = hit + delimiter.size();
  }
  // The remainder is added even when empty, so n occurrences give n + 1 pieces: "a,,b," gives "a",
  // "", "b" and "".
  pieces.push_back(Value::string(std::string(text.substr(from))));
  return Value::list(std::move(pieces));
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
