#pragma once

#include <optional>
#include <string_view>

#include "graph/languages/cypher/parser/cursor.hpp"

// The standalone schema statements: CREATE [kind] INDEX, CREATE CONSTRAINT, DROP INDEX / CONSTRAINT and the SHOW
// listings. They are recognised only as a whole statement body.
namespace tessel::graph::languages::cypher {

std::optional<IndexKind> index_kind_from_word(std::string_view word);
// The canonical listing name of a SHOW catalogue word ("PROCEDURES", "FUNCTIONS", "ONTOLOGY"), or nothing.
std::optional<std::string_view> show_catalogue_word(std::string_view word);
bool is_index_or_constraint_word(std::string_view word);

// Whether the body at the cursor is a schema statement (looks only, consumes nothing).
bool at_schema_statement(const TokenCursor& c);
// The schema statement at the cursor; the caller has checked `at_schema_statement`.
ParseResult<SchemaCommand> parse_schema_statement(TokenCursor& c);

}  // namespace tessel::graph::languages::cypher
