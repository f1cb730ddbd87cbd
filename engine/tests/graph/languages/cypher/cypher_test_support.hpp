#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher::testing {

// A readable test name from a case label: letters and digits kept, everything else folded into '_'.
inline std::string case_name(std::string_view label) {
  std::string out;
  for (const char ch : label) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (keep) out += ch;
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "empty" : out;
}

// The whole error display of a statement that must fail, or a note that it parsed.
inline std::string error_of(std::string_view text) {
  const auto parsed = parse_statement(text);
  if (parsed) return "<parsed: " + format_query(*parsed) + ">";
  return parsed.error().message();
}

// The message of a failing statement without the source snippet.
inline std::string message_of(std::string_view text) {
  const auto parsed = parse_statement(text);
  if (parsed) return "<parsed: " + format_query(*parsed) + ">";
  const auto* syntax = parsed.error().get_if<error::variant::CypherSyntax>();
  if (syntax == nullptr) return "<not a syntax error>";
  const std::string& m = syntax->message;
  return m.substr(0, m.find("\n   "));
}

inline CypherQuery parse_ok(std::string_view text) {
  auto parsed = parse_statement(text);
  EXPECT_TRUE(parsed.has_value()) << text << "\n" << (parsed ? "" : parsed.error().message());
  return parsed ? std::move(*parsed) : CypherQuery{};
}

// The statement as the plan that runs each clause as written, before any pass rewrites it.
inline Plan plan_ok(std::string_view text) { return plan_of_statement(parse_ok(text)); }

// The Cypher text of a plan's syntax steps, as the statement would read with its fused steps left out.
inline std::string format_steps(const Plan& plan) {
  CypherQuery syntax;
  syntax.clauses = syntax_clauses(plan.steps);
  return format_query(syntax);
}

// The Cypher text of the first item of the statement's first RETURN.
inline std::string first_item_text(std::string_view text) {
  const CypherQuery q = parse_ok(text);
  for (const auto& c : q.clauses) {
    if (const auto* r = c.as<ReturnClause>()) return format_expression(r->items.front().expression);
  }
  return "<no RETURN>";
}

// The list literal "[1, 2, ..., n]".
inline std::string number_list(int n) {
  std::string out = "[";
  for (int i = 1; i <= n; ++i) out += (i > 1 ? ", " : "") + std::to_string(i);
  return out + "]";
}

}  // namespace tessel::graph::languages::cypher::testing
