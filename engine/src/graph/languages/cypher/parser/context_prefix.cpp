/*
 * Tokenizes the statement and decides from its first token that is neither EXPLAIN nor PROFILE,
 * without parsing the rest.
 */
#include "graph/languages/cypher/parser/context_prefix.hpp"

#include "graph/languages/cypher/tokenizer.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher {

bool statement_has_for_prefix(std::string_view text) {
  const auto tokens = tokenize(text);
  if (!tokens) return false;
  for (const auto& positioned : tokens->tokens) {
    const Token& token = positioned.token;
    if (token.is(TokenKind::Explain) || token.is(TokenKind::Profile)) continue;
    return token.is(TokenKind::Identifier) && text::ascii_iequals(token.text, "for");
  }
  // Reached when the text holds no token besides EXPLAIN and PROFILE.
  return false;
}

}  // namespace tessel::graph::languages::cypher
