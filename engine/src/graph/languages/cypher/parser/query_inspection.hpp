#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "error/engine_error.hpp"

// A statement's records are named here without being defined (records.hpp), so that a front end that asks
// what a text is compiles none of them.
namespace tessel::graph::languages::cypher {

struct CypherQuery;
struct Clause;

// What a statement is, told without running it.
struct QueryInspection {
  std::vector<std::int64_t> literal_limits;  // integer-literal LIMIT counts, in walk order
  bool limited = false;                       // any LIMIT clause, whether its count is a literal or not
  bool writes = false;
  bool explain = false;
  bool profile = false;
  bool csv_output = false;
  bool load_csv = false;
  // The `$` parameter names the text uses, first occurrence first.
  std::vector<std::string> parameter_names;
};

std::expected<QueryInspection, error::EngineError> inspect_query(std::string_view text);
// The same facts of a statement already parsed.
QueryInspection inspect_parsed(const CypherQuery& query);

// Whether a clause changes the graph (a write clause, a CALL of a write procedure, or one inside a nested query).
bool is_write_procedure_clause(const Clause& clause);

// Whether a clause calls `db.cdc.enable` or `db.cdc.disable` (the prefix as written, case-sensitive), also inside
// a UNION's other query, a FOREACH body or a CALL subquery. Such a statement runs on a private copy of the
// change-data-capture log.
bool calls_cdc_switch(const Clause& clause);

}  // namespace tessel::graph::languages::cypher
