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

// The message extended by the offending source line and a caret under column `col`.
std::string render_syntax_error(std::string_view text, std::string_view message, std::uint64_t line, std::uint64_t col);

}  // namespace tessel::graph::languages::cypher
