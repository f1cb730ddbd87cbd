/*
 * Compares one parsed statement with the types and properties the graph records and gathers the
 * mismatches in a SchemaCheckReport. check_statement_schema drives the work: it settles which type
 * each matched variable has, walks the patterns, then checks property reads and declared types
 * against those variables, and turns the collected names into warning texts. The statement's own
 * writes are gathered before its reads are judged, since a written property must not be reported.
 * The variable maps hold string views into the statement, so the statement has to outlive them.
 * The two locked_schema functions take the finished lists and turn the first refusing entry into
 * an error.
 */
#include "graph/languages/cypher/semantic/schema_check.hpp"

#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/parser/syntax_walk.hpp"
#include "graph/languages/cypher/semantic/declared_type_findings.hpp"
#include "graph/languages/cypher/semantic/pattern_graph_checks.hpp"
#include "graph/languages/cypher/semantic/pattern_schema_names.hpp"
#include "graph/languages/cypher/semantic/property_references.hpp"
#include "graph/languages/cypher/semantic/unbounded_hops.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/type_scan.hpp"
#include "text/join.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

// Starts with its own line break and indent, so it is appended to a finished message without a
// separator.
constexpr std::string_view kLockedRemark =
    "\n  (the schema is locked \u2014 call unlock_schema() to make this a warning instead)";

// Each node variable of the statement's own MATCH clauses with the one recorded type it is bound to; a later
// binding with other or further labels takes the type away again.
VariableLabels type_variables(const CypherQuery& query, const dir_graph::DirGraph& graph) {
  VariableLabels labels;
  // Without recorded node types no variable gets a type, and the empty map makes
  // check_statement_schema skip the property and declared-type checks.
  const auto& metadata = graph_node_type_metadata(graph);
  if (!metadata || metadata->empty()) return labels;
  for (const Clause& clause : query.clauses) {
    const MatchClause* match = clause.as<MatchClause>();
    // An OPTIONAL MATCH wraps an ordinary match, so both kinds go through the same pattern loop
    // below.
    if (const auto* optional = clause.as<OptionalMatchClause>()) match = &optional->match;
    if (match == nullptr) continue;
    for (const Pattern& pattern : match->patterns) {
      for (const PatternElement& element : pattern.elements) {
        const auto* node = std::get_if<NodePattern>(&element.v);
        // A bare (n) says nothing about the type, so it leaves an earlier binding alone: after
        // MATCH (n:Person) MATCH (n), n is still a Person.
        if (node == nullptr || !node->variable || !node->node_type) continue;
        // The last labelled occurrence in clause order decides. (n:Person) followed by
        // (n:Person:Admin) removes n, and so does a label the metadata does not have, because
        // neither gives one recorded type to check properties against.
        if (node->extra_labels.empty() && !node->alt_labels && metadata->contains(*node->node_type))
          labels.insert_or_assign(std::string_view(*node->variable), std::string_view(*node->node_type));
        else
          labels.erase(std::string_view(*node->variable));
      }
    }
  }
  return labels;
}

// The properties a statement's SET items and created nodes write, in its FOREACH bodies, set-operation arms and
// CALL { } bodies too, as the shared walk (syntax_walk.hpp) reaches them. No expression writes, so none is
// walked into. `labels` gains each created node's variable with its label.
struct WriteCollector {
  // Both members refer to objects owned by written_properties, so the collector must not outlive
  // that call.
  WrittenProperties& written;
  VariableLabels& labels;

  bool enter_expression(const Expression&) const { return false; }
  bool enter_predicate(const Predicate&) const { return false; }

  // SET targets are stored by variable name and not yet by type; written_properties resolves them
  // once the walk has seen the created nodes as well. Item kinds other than a property or a map
  // write no property and are passed over.
  void set_item(const SetItem& item) {
    if (const auto* property = std::get_if<set_item::Property>(&item.v)) {
      written.set_pairs.insert(NamePair{property->variable, property->property});
    } else if (const auto* map = std::get_if<set_item::Map>(&item.v)) {
      // A literal map shows its keys, so SET n += {age: 1} counts as the single pair (n, age). For
      // another expression, such as a parameter, the keys are not known here and the variable is
      // noted as written by a whole map.
      if (const auto* literal = map->expression.as<expr::MapLiteral>()) {
        for (const auto& [key, value] : literal->entries) written.set_pairs.insert(NamePair{map->variable, key});
      } else {
        written.map_written_variables.insert(map->variable);
      }
    }
  }

  // Inline properties are filed under the label at once, as it is at hand: CREATE (p:Person {age:
  // 1}) adds (Person, age). Without a label the property name alone is kept, and an existing type
  // of the variable is left as it is.
  void created_node(const CreateNodePattern& node) {
    if (node.label) {
      if (node.variable) labels.insert_or_assign(std::string_view(*node.variable), std::string_view(*node.label));
      for (const auto& [key, value] : node.properties) written.typed_writes.insert(NamePair{*node.label, key});
    } else {
      for (const auto& [key, value] : node.properties) written.untyped_writes.insert(key);
    }
  }
};

WrittenProperties written_properties(const CypherQuery& query, const VariableLabels& labels) {
  WrittenProperties written;
  // A copy, because the walk adds created nodes to it. The caller's map must keep just the types
  // found in MATCH clauses, as the read checks use that one.
  VariableLabels created = labels;
  WriteCollector collector{written, created};
  SyntaxWalk(collector).clauses(query.clauses);
  // Runs after the whole walk, so that created variables are in the map too. With p bound to
  // Person, (p, age) becomes (Person, age); a variable without a known type leaves just the name
  // age in untyped_writes.
  for (const NamePair& pair : written.set_pairs) {
    const auto found = created.find(std::string_view(pair.first));
    if (found != created.end()) written.typed_writes.insert(NamePair{std::string(found->second), pair.second});
    else written.untyped_writes.insert(pair.second);
  }
  // The same resolution for whole maps: a known variable marks its type as written by a map, and
  // an unknown one sets the flag that belongs to no type.
  for (const std::string& variable : written.map_written_variables) {
    const auto found = created.find(std::string_view(variable));
    if (found != created.end()) written.map_written_types.insert(std::string(found->second));
    else written.untyped_map_write = true;
  }
  return written;
}

// Picks the starting context for the reads of each top-level clause; that context later selects
// the warning text. One PropertyReadContext serves the whole loop, so what it has recorded carries
// over from clause to clause. Clause kinds without a branch here are passed over.
void check_property_reads(const CypherQuery& query, PropertyReadContext& context) {
  using Code = ReferenceContext;
  for (const Clause& clause : query.clauses) {
    if (const auto* match = clause.as<MatchClause>()) {
      if (match->where_clause) check_predicate_reads(context, match->where_clause->predicate, Code::WhereComparison);
    } else if (const auto* optional = clause.as<OptionalMatchClause>()) {
      // Not WhereComparison, whose text says that every row is filtered out: when the condition of
      // an OPTIONAL MATCH fails, the row stays and its new variables are null.
      if (optional->match.where_clause)
        check_predicate_reads(context, optional->match.where_clause->predicate, Code::WhereOther);
    } else if (const auto* where = clause.as<WhereClause>()) {
      check_predicate_reads(context, where->predicate, Code::WhereComparison);
    } else if (const auto* filter = clause.as<FilterClause>()) {
      check_predicate_reads(context, filter->where.predicate, Code::FilterComparison);
    } else if (const auto* ret = clause.as<ReturnClause>()) {
      for (const ReturnItem& item : ret->items) check_expression_reads(context, item.expression, Code::Return);
    } else if (const auto* with = clause.as<WithClause>()) {
      for (const ReturnItem& item : with->items) check_expression_reads(context, item.expression, Code::With);
      // The projected items are checked before the condition, in the order in which the clause is
      // written.
      if (with->where_clause) check_predicate_reads(context, with->where_clause->predicate, Code::WhereComparison);
    } else if (const auto* order = clause.as<OrderByClause>()) {
      for (const OrderItem& item : order->items) check_expression_reads(context, *item.expression, Code::OrderBy);
    }
  }
}

// The WHERE and FILTER conditions of the statement's own clauses, each under the word its findings begin with.
void check_declared_types(const CypherQuery& query, TypeFindingContext& context) {
  // Sets the label before every predicate, because it stays in the shared context: without this, a
  // WHERE after a FILTER would be reported as FILTER.
  const auto notes = [&](const Predicate& predicate, std::string_view label) {
    context.clause_label = label;
    predicate_type_notes(context, predicate);
  };
  for (const Clause& clause : query.clauses) {
    if (const auto* match = clause.as<MatchClause>()) {
      if (match->where_clause) notes(match->where_clause->predicate, "WHERE");
    } else if (const auto* optional = clause.as<OptionalMatchClause>()) {
      if (optional->match.where_clause) notes(optional->match.where_clause->predicate, "WHERE");
    } else if (const auto* where = clause.as<WhereClause>()) {
      notes(where->predicate, "WHERE");
    } else if (const auto* filter = clause.as<FilterClause>()) {
      notes(filter->where.predicate, "FILTER");
    } else if (const auto* with = clause.as<WithClause>()) {
      if (with->where_clause) notes(with->where_clause->predicate, "WHERE");
    }
  }
}

// Names to suggest from when a label is unknown, taken from both the type metadata and the stored
// type indices. A name present in both appears twice in the list.
std::vector<std::string> label_candidates(const dir_graph::DirGraph& graph) {
  std::vector<std::string> names;
  if (graph_node_type_metadata(graph))
    for (const auto& [name, properties] : *graph_node_type_metadata(graph)) names.push_back(name);
  // The views are copied into strings, so the list does not depend on the graph's storage.
  for (std::string_view name : storage::known_type_names(graph_type_indices(graph)))
    names.emplace_back(name);
  return names;
}

// Here the connection metadata is the one source; without it the list is empty.
std::vector<std::string> relationship_type_candidates(const dir_graph::DirGraph& graph) {
  std::vector<std::string> names;
  if (graph_connection_type_metadata(graph))
    for (const auto& [name, info] : *graph_connection_type_metadata(graph)) names.push_back(name);
  return names;
}

// Words one unknown type by what the rest of its pattern can still match. The hint is appended
// directly after the full stop, so it must bring its own leading space or line break, or be empty.
std::string unknown_relationship_warning(const UnknownRelationshipType& unknown, const std::string& hint) {
  const std::string head = "MATCH references unknown relationship type '" + unknown.name +
                           "' \u2014 the graph has no such edge type, so ";
  // Known alternatives are tested before the zero-length case, so they win when both hold. For
  // [:KNOWS|FOO] with FOO unknown, the text names 'FOO' and says rows can still come via 'KNOWS'.
  if (!unknown.known_alternatives.empty()) {
    std::string alternatives;
    for (const std::string& name : unknown.known_alternatives) {
      if (!alternatives.empty()) alternatives += ", ";
      alternatives += "'" + name + "'";
    }
    return head + "that branch matches no edges; the pattern can still return rows via " + alternatives + "." + hint;
  }
  // A pattern such as [:FOO*0..2] still matches a node with itself, so saying that it returns no
  // rows would be wrong.
  if (unknown.zero_length)
    return head + "no relationship matches; the pattern can still return its zero-length path." + hint;
  return head + "this pattern returns no rows." + hint;
}

// A statement may name tens of thousands of unknown labels (a generated alternation): the first few are
// worded one by one, with their hints, and the rest in one warning, so what a front end prints stays a
// handful of lines however wide the statement is.
constexpr std::size_t kUnknownNamesSpelledOut = 10;

// How many of `found` names are worded one by one: all of them, unless at least two would be left over.
std::size_t spelled_out(std::size_t found) { return found <= kUnknownNamesSpelledOut + 1 ? found : kUnknownNamesSpelledOut; }

// Sums up the names left after the first ones. spelled_out never leaves a single name over: 11
// names are all worded, while 12 give ten warnings and a rest of 2, so "from" and "to" quote two
// separate entries.
std::string unknown_names_beyond_warning(std::size_t rest, std::string_view what, std::string_view first,
                                         std::string_view last, std::string_view kinds, std::string_view effect) {
  return "MATCH references " + std::to_string(rest) + " more unknown " + std::string(what) + ", from '" +
         std::string(first) + "' to '" + std::string(last) + "', not listed one by one \u2014 the graph has no such " +
         std::string(kinds) + ", so " + std::string(effect) + ".";
}

}  // namespace

SchemaCheckReport check_statement_schema(const CypherQuery& query, const BoundStatement& bound,
                                         const dir_graph::DirGraph& graph, const param::QueryParams& params) {
  SchemaCheckReport report;
  const auto& connection_metadata = graph_connection_type_metadata(graph);
  // The two kinds are tracked apart, since a graph may record node types and no relationship
  // types, or the reverse.
  const bool has_node_types = graph_records_node_types(graph);
  const bool has_edge_types = connection_metadata && !connection_metadata->empty();
  // With neither kind recorded there is nothing to compare with, and each name would look unknown;
  // the one warning still possible is the unbounded-length one at the end.
  if (has_node_types || has_edge_types) {
    const VariableLabels labels = type_variables(query, graph);
    hashing::FlatHashSet<std::string> seen;
    PatternCheckContext patterns{has_node_types, has_edge_types, graph, seen, labels, {}, {}, {}};
    walk_clause_patterns(query, patterns);
    // Both checks inside look up properties through a typed variable, so without one they have
    // nothing to examine.
    if (!labels.empty()) {
      // Must be complete before the reads are checked and must stay alive during them, as the read
      // context holds it by reference. The context also refers to report.property_refs, so its
      // findings land in the report directly.
      const WrittenProperties written = written_properties(query, labels);
      PropertyReadContext reads{graph, labels, written, report.property_refs};
      check_property_reads(query, reads);
      if (graph_declares_property_types(graph)) {
        hashing::FlatHashSet<std::string> added;
        // "WHERE" is just an initial value; check_declared_types sets the label anew before each
        // predicate.
        TypeFindingContext findings{graph, params, labels, "WHERE", report.type_findings, added};
        check_declared_types(query, findings);
      }
    }
    if (!patterns.unknown_labels.empty()) {
      // The candidate list is built inside this branch, so a statement whose labels are all known
      // does not pay for copying the names.
      const std::vector<std::string> candidates = label_candidates(graph);
      const std::vector<std::string>& labels_found = patterns.unknown_labels;
      const std::size_t shown = spelled_out(labels_found.size());
      for (std::size_t i = 0; i < shown; ++i)
        report.warnings.push_back("MATCH references unknown node label '" + labels_found[i] +
                                  "' \u2014 the graph has no such type, so this pattern returns no rows." +
                                  mutation::did_you_mean_hint(labels_found[i], candidates));
      // With 25 unknown labels, indices 0 to 9 are worded above and this warning covers 15, from
      // index 10 to index 24.
      if (shown < labels_found.size())
        report.warnings.push_back(unknown_names_beyond_warning(
            labels_found.size() - shown, "node labels", labels_found[shown],
            labels_found.back(), "types", "those patterns return no rows"));
    }
    // Follows the same scheme as the labels, but each entry also carries its known alternatives
    // and zero-length flag, so the wording is left to unknown_relationship_warning.
    if (!patterns.unknown_relationship_types.empty()) {
      const std::vector<std::string> candidates = relationship_type_candidates(graph);
      const std::vector<UnknownRelationshipType>& types_found = patterns.unknown_relationship_types;
      const std::size_t shown = spelled_out(types_found.size());
      for (std::size_t i = 0; i < shown; ++i)
        report.warnings.push_back(
            unknown_relationship_warning(types_found[i], mutation::did_you_mean_hint(types_found[i].name, candidates)));
      if (shown < types_found.size())
        report.warnings.push_back(unknown_names_beyond_warning(
            types_found.size() - shown, "relationship types", types_found[shown].name, types_found.back().name, "edge types",
            "those branches match no edges"));
    }
    // The texts are moved out, so patterns.direction_warnings must not be read after this loop.
    for (std::string& text : patterns.direction_warnings) report.warnings.push_back(std::move(text));
  }
  // Stands outside the block above because it depends on the binding and not on recorded types, so
  // it is given for a graph without metadata too.
  if (bound.unbounded_var_length) report.warnings.emplace_back(kUnboundedVarLengthWarning);
  return report;
}

std::optional<error::EngineError> locked_schema_property_error(const std::vector<PropertyReference>& property_refs,
                                                               const dir_graph::DirGraph& graph) {
  // List order decides which reference is reported; declared ones are skipped, and an empty list
  // or one with declared properties only gives no error.
  for (const PropertyReference& reference : property_refs) {
    if (is_declared_node_property(graph, reference.node_type, reference.property)) continue;
    std::vector<std::string> names;
    // A type without metadata leaves the list empty, and the message then shows nothing after
    // "Valid properties:".
    if (const auto& metadata = graph_node_type_metadata(graph)) {
      if (const auto found = metadata->find(reference.node_type); found != metadata->end())
        for (const auto& [name, dtype] : found->second) names.push_back(name);
    }
    return error::EngineError(error::variant::Schema{
        error::SchemaErrorKind::UnknownProperty,
        "Unknown property '" + reference.property + "' on " + reference.node_type + ", referenced in " +
            std::string(reference_context_name(reference.context)) + "." + reference.hint +
            "\n  Valid properties: " + tessel::text::join(names, ", ") + std::string(kLockedRemark)});
  }
  return std::nullopt;
}

// Findings that are not hard are stepped over wherever they stand: for soft, hard, hard the second
// one refuses the statement. The error has the same UnknownProperty kind as a property refusal, so
// the two differ in their message and not in their kind.
std::optional<error::EngineError> locked_schema_finding_error(const std::vector<TypeFinding>& findings) {
  for (const TypeFinding& finding : findings) {
    if (!finding.hard) continue;
    return error::EngineError(error::variant::Schema{error::SchemaErrorKind::UnknownProperty,
                                                     finding.message + std::string(kLockedRemark)});
  }
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher::semantic
