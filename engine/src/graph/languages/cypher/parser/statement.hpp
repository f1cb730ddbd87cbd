#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher {

// Parses one statement text: prefix (EXPLAIN, PROFILE, FOR <axis> AS OF / ALL) and body. Every failure is a
// CypherSyntax error; all but lexical ones carry line, column and the source line with a caret.
std::expected<CypherQuery, error::EngineError> parse_statement(std::string_view text);

// What one parse did: the statement's tokens and the tokens consumed, every re-read of the same text counted.
// A parse whose consumption grows faster than the text reads some part of it again and again.
struct ParseWork {
  std::size_t tokens = 0;
  std::size_t consumed = 0;
  // Whether the text opens with a FOR context of its own: after any leading EXPLAIN and PROFILE its next token
  // is an identifier spelled "for" (ASCII case ignored). Read from the tokens as soon as the text tokenizes, so
  // a text that tokenizes but does not parse has the answer too; a text that does not tokenize, or that is
  // refused unread for its length, opens with none. On a text that parses it is whether its records hold a
  // context, since the prefix is read from the same words.
  bool opens_with_context = false;
};
std::expected<CypherQuery, error::EngineError> parse_statement(std::string_view text, ParseWork& work);

// Parses a text that must be one condition and nothing else (the filter a procedure option holds): a text that
// closes the condition and goes on with clauses is refused where it goes on, so what runs is only ever that
// condition. Failures are CypherSyntax errors placed in the text itself.
std::expected<Predicate, error::EngineError> parse_condition(std::string_view text);

// The message extended by the offending source line and a caret under column `col`.
std::string render_syntax_error(std::string_view text, std::string_view message, std::uint64_t line, std::uint64_t col);

}  // namespace tessel::graph::languages::cypher
