/*
 * Runs MERGE one row at a time: the clause's pattern is rewritten as a MATCH pattern holding the
 * row's evaluated values and matched from a one-row seed, and the outcome picks one of two
 * branches. Found rows go through ON MATCH into the output; with none found, the pattern is
 * created into the input row itself, which then goes through ON CREATE. Because a row is finished
 * before the next one starts, two input rows asking for the same new node give one creation and
 * one match. The first error ends the clause and drops the output gathered so far.
 */
#include "graph/languages/cypher/executor/operators/write/merge_clause.hpp"

#include <string>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/create_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/set_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/stored_values.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;

// An element without a name is never bound. A name counts as bound whichever of the three lookups
// answers, node, edge or plain value.
bool is_bound(const ResultRow& row, const std::optional<executor::expression::LearntName>& name) {
  return name && (name->node(row) || name->edge(row) || name->value(row));
}

// Evaluates the properties against one row and turns them into equality matchers; the first
// failing expression ends the work. The element word only fills the error message, as in "Cannot
// merge node using null property value for 'x'".
Outcome<PropertyMatchers> row_matchers(const WriteClauseContext& ctx, const PropertyList& properties,
                                       const ResultRow& row, std::string_view element) {
  PropertyMatchers matchers;
  for (const auto& [name, expression] : properties) {
    EvalResult value = executor::expression::evaluate_expression(ctx.ex, expression, row);
    if (!value) return executor::fail(std::move(value.error()));
    // Matched as CREATE would store it, so that a MERGE run again finds what it created.
    *value = stored_property_value(ctx, std::move(*value));
    // Tested after the conversion to the stored form, so a value that the conversion turned into
    // null would be refused as well.
    if (value->is_null())
      return executor::fail(executor::CypherErrorClass::Semantic,
                            "Cannot merge " + std::string(element) + " using null property value for '" + name + "'");
    // A property name listed twice keeps its last value.
    matchers.insert_or_assign(name, PropertyMatcher{matcher::Equals{std::move(*value)}});
  }
  return matchers;
}

// The MERGE pattern as a MATCH pattern for this row: the property expressions become the row's values.
Outcome<Pattern> match_pattern(const WriteClauseContext& ctx, const CreatePattern& pattern, const ResultRow& row) {
  Pattern out;
  for (const CreateElement& element : pattern.elements) {
    if (const auto* node = std::get_if<CreateNodePattern>(&element.v)) {
      NodePattern match;
      match.variable = node->variable;
      match.node_type = node->label;
      match.extra_labels = node->extra_labels;
      // Without written properties the matcher field keeps its default, so the element is matched
      // on its variable and labels alone.
      if (!node->properties.empty()) {
        auto matchers = row_matchers(ctx, node->properties, row, "node");
        if (!matchers) return executor::fail(std::move(matchers.error()));
        match.properties = std::move(*matchers);
      }
      out.elements.push_back(PatternElement{std::move(match)});
      continue;
    }
    const auto& edge = std::get<CreateEdgePattern>(element.v);
    EdgePattern match;
    match.variable = edge.variable;
    match.connection_type = edge.connection_type;
    // Every direction other than Outgoing is matched as Incoming.
    match.direction = edge.direction == CreateDirection::Outgoing ? EdgeDirection::Outgoing : EdgeDirection::Incoming;
    if (!edge.properties.empty()) {
      auto matchers = row_matchers(ctx, edge.properties, row, "relationship");
      if (!matchers) return executor::fail(std::move(matchers.error()));
      match.properties = std::move(*matchers);
    }
    out.elements.push_back(PatternElement{std::move(match)});
  }
  return out;
}

// Elements the row already binds are reused by the creation, so their labels and properties (which the
// match has just tested) are not written again.
CreatePattern creatable(const CreatePattern& pattern, const PatternVariables& variables, const ResultRow& row) {
  // Works on a copy, since the clause's pattern is needed again for the next row. No element is
  // removed, so position e means the same element here and in variables.
  CreatePattern out = pattern;
  for (std::size_t e = 0; e < out.elements.size(); ++e) {
    auto* node = std::get_if<CreateNodePattern>(&out.elements[e].v);
    // Relationships and unbound nodes pass through unchanged; a bound node loses its labels and
    // properties but keeps its place in the walk.
    if (node == nullptr || !is_bound(row, variables[e])) continue;
    node->label.reset();
    node->extra_labels.clear();
    node->properties.clear();
  }
  return out;
}

}  // namespace

Outcome<ResultSet> execute_merge(const WriteClauseContext& ctx, const MergeClause& clause, ResultSet input) {
  ResultSet output;
  output.columns = input.columns;
  output.rows.reserve(input.rows.size());
  // Named after the clause's pattern, which the pattern created from each row copies element by element.
  const PatternVariables variables = pattern_variables(clause.pattern);
  for (ResultRow& row : input.rows) {
    // Checked for each row, so a long input stops between two rows once the deadline has passed.
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    auto pattern = match_pattern(ctx, clause.pattern, row);
    if (!pattern) return executor::fail(std::move(pattern.error()));
    MatchClause match;
    match.patterns.push_back(std::move(*pattern));
    ResultSet seed;
    // The seed gets a copy because the row is still needed for the creation if nothing matches.
    seed.rows.push_back(row);
    auto matched = statement::execute_match(ctx.ex, match, MatchHints{}, std::move(seed), {});
    if (!matched) return executor::fail(std::move(matched.error()));
    if (!matched->rows.empty()) {
      for (ResultRow& found : matched->rows) {
        // ON MATCH runs once per found row: an input row with three matches gives three runs and
        // three output rows.
        if (clause.on_match)
          if (auto ok = run_set_items(ctx, *clause.on_match, found); !ok) return executor::fail(std::move(ok.error()));
        output.rows.push_back(std::move(found));
      }
      continue;
    }
    // The creatable pattern is built before the call begins, so the bound test sees the row as it
    // was before the creation adds to it.
    if (auto ok = create_pattern_in_row(ctx, creatable(clause.pattern, variables, row), variables, row); !ok)
      return executor::fail(std::move(ok.error()));
    if (clause.on_create)
      if (auto ok = run_set_items(ctx, *clause.on_create, row); !ok) return executor::fail(std::move(ok.error()));
    output.rows.push_back(std::move(row));
  }
  return output;
}

}  // namespace tessel::graph::languages::cypher::write
