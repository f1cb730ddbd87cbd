#pragma once

// The recursive-descent parsers of statement bodies, clauses, expressions and patterns. Every function
// starts at the cursor's current token, leaves the cursor after what it consumed and gives its result or
// the message of the first fault.
#include "graph/languages/cypher/parser/cursor.hpp"
#include "graph/languages/cypher/parser/pattern_grammar.hpp"

namespace tessel::graph::languages::cypher {

// Expressions.
ParseResult<Expression> parse_expression(TokenCursor& c);
ParseResult<Predicate> parse_predicate(TokenCursor& c);
ParseResult<Expression> parse_additive(TokenCursor& c);
Predicate expression_to_predicate(Expression e);
Expression predicate_expr(Predicate p);
bool pattern_starts_here(const TokenCursor& c);  // at LParen, nothing consumed
ParseResult<OrderItem> parse_order_item(TokenCursor& c);
bool contains_aggregate(const Expression& e);
bool is_aggregate_function_name(std::string_view lowered_name);

// Patterns.
ParseResult<Clause> parse_match_clause(TokenCursor& c, bool optional);
struct PatternList {
  std::vector<Pattern> patterns;
  std::vector<std::uint64_t> pattern_groups;
};
ParseResult<PatternList> parse_exists_patterns(TokenCursor& c, TokenKind terminator);
// One pattern predicate at `(`: the MATCH-style collection and the inline substitution.
ParseResult<Pattern> parse_single_pattern(TokenCursor& c, bool exists_style, TokenKind terminator);
// The same pattern with its inline values still in the statement's list, for a caller that may yet give the
// pattern up and read its tokens as something else; `take_inline_values` puts the values in once it is kept.
ParseResult<CollectedPattern> collect_single_pattern(TokenCursor& c, bool exists_style, TokenKind terminator);
ParseResult<Pattern> take_inline_values(std::vector<TokenCursor::CapturedExpression>& inline_expressions,
                                        CollectedPattern collected);
ParseResult<std::string> parse_identifier(TokenCursor& c);

// Clauses and bodies.
ParseResult<CypherQuery> parse_query_body(TokenCursor& c, bool explain, bool profile);
struct ClauseSequence {
  std::vector<Clause> clauses;
  QueryOutputFormat format = QueryOutputFormat::Default;
};
ParseResult<ClauseSequence> parse_clause_sequence(TokenCursor& c, bool in_subquery_body);
ParseResult<PropertyList> parse_property_map(TokenCursor& c, bool where_keys);

}  // namespace tessel::graph::languages::cypher

namespace tessel::graph::languages::cypher {

// Projection clauses (the dispatcher has consumed the clause keyword).
ParseResult<ReturnClause> parse_return_body(TokenCursor& c);
ParseResult<WithClause> parse_with_body(TokenCursor& c);
ParseResult<OrderByClause> parse_order_by_body(TokenCursor& c);
ParseResult<UnwindClause> parse_unwind_body(TokenCursor& c);
ParseResult<std::vector<YieldItem>> parse_yield_items(TokenCursor& c);
ParseResult<std::vector<YieldItem>> expand_yield_star(TokenCursor& c, std::string_view procedure_name);
// The column name of a projection item: its alias, else the Cypher text of its expression.
std::string item_column_name(const ReturnItem& item);

// Write clauses (each consumes its own keyword).
ParseResult<CreatePattern> parse_create_pattern(TokenCursor& c);
ParseResult<Clause> parse_create_clause(TokenCursor& c);
ParseResult<Clause> parse_insert_clause(TokenCursor& c);
ParseResult<Clause> parse_merge_clause(TokenCursor& c);
ParseResult<Clause> parse_set_clause(TokenCursor& c);
ParseResult<Clause> parse_delete_clause(TokenCursor& c);
ParseResult<Clause> parse_remove_clause(TokenCursor& c);
ParseResult<Clause> parse_foreach_clause(TokenCursor& c);
ParseResult<std::vector<Clause>> parse_foreach_body(TokenCursor& c);
bool is_schema_create(const TokenCursor& c);

// Set operations and subqueries.
ParseResult<Clause> parse_set_operation(TokenCursor& c, bool in_subquery_body);
ParseResult<Clause> parse_set_operation_arm(TokenCursor& c, bool in_subquery_body, bool all, SetOperationKind kind);
ParseResult<Clause> parse_call_subquery(TokenCursor& c);
ParseResult<Clause> parse_load_csv(TokenCursor& c);

}  // namespace tessel::graph::languages::cypher
