#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/statement_effects.hpp"

// The bound statement: what a parsed statement's names stand for, resolved once when the text is parsed and
// kept beside the syntax records in the parse cache, so that planning a statement again (another graph
// state, other parameter values) reads its scopes, parameters and check findings instead of walking the
// records for them. Nothing here depends on a graph or on parameter values.
namespace tessel::graph::languages::cypher::semantic {

// What a bound name stands for where the statement binds it. `Value` is a value known to be no graph
// element (a literal, a count); `Any` is a value only the rows tell (a property, an UNWIND element).
enum class BoundKind : std::uint8_t { Node, Relationship, Path, Value, Any };

struct BoundVariable {
  std::string name;
  BoundKind kind = BoundKind::Any;
  bool operator==(const BoundVariable&) const = default;
};

// Where a scope sits: the statement itself, a later part of a UNION, the body of a CALL { } or a FOREACH.
enum class ScopeOrigin : std::uint8_t { Statement, UnionArm, Subquery, Foreach };

// The names one part of the statement sees, in name order. A WITH or RETURN closes the part before it and
// opens one holding what it projects; the last scope of a part that ends in RETURN is its columns.
struct BoundScope {
  ScopeOrigin origin = ScopeOrigin::Statement;
  std::uint32_t depth = 0;  // how many CALL { } and FOREACH bodies enclose it
  std::vector<BoundVariable> variables;
  bool operator==(const BoundScope&) const = default;
};

// The labels, relationship types and property keys the statement's patterns name, also in UNION parts and
// CALL bodies; dynamic labels (`:$label`) are parameters and so not among them.
struct SchemaNames {
  std::set<std::string> labels;
  std::set<std::string> relationship_types;
  std::set<std::string> property_keys;
  bool operator==(const SchemaNames&) const = default;
};

struct BoundStatement {
  std::vector<BoundScope> scopes;
  // Every parameter the text names, once each in first-use order.
  std::vector<std::string> parameter_names;
  SchemaNames schema_names;
  // The first fault the scope check found (an undefined variable, a kind mismatch, a misplaced aggregate),
  // reported when the statement is planned.
  std::optional<error::EngineError> scope_error;
  // A variable-length relationship without a maximum, which the default ceiling cuts: planning warns of it.
  bool unbounded_var_length = false;
  // What the drivers check before a run; a statement that writes also takes no default valid-time context and
  // no guards.
  StatementEffects effects;
  // Whether the statement's own clauses (not a nested part's) CALL a procedure that writes: its plan is not
  // cached, since the call may change what planning reads.
  bool calls_write_procedure = false;
};

BoundStatement bind_statement(const CypherQuery& query);

}  // namespace tessel::graph::languages::cypher::semantic
