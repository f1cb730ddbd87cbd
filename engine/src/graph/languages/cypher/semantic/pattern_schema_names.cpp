/*
 * Compares the labels and inline property keys of a statement's patterns with what the graph
 * records and returns the first mismatch as a schema error. check_pattern_schema_names starts the
 * shared syntax walk with ClauseChecks as its hook, which sends read patterns to check_read_node
 * and, on a locked schema, written ones to check_write_pattern. Both property paths end in
 * unknown_property_message, which decides whether a key is known and words the error. The exported
 * predicates on labels and properties answer from the graph alone and also serve the other
 * semantic checks.
 */
#include "graph/languages/cypher/semantic/pattern_schema_names.hpp"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/parser/syntax_walk.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/column_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "text/join.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

using Check = std::expected<void, error::EngineError>;

Check schema_error(error::SchemaErrorKind kind, std::string message) {
  return std::unexpected(error::EngineError(error::variant::Schema{kind, std::move(message)}));
}

// These four keys pass for any type before its metadata is consulted, so they need not be listed
// there.
bool always_known_property(std::string_view property) {
  return property == "id" || property == "name" || property == "type" || property == "title";
}

// Null means the type is not in the metadata, while an empty map means it is recorded without
// properties. is_known_label depends on that difference; unknown_property_message treats both as
// accepting any key. The pointer leads into the graph's metadata and must not outlive a change to
// it.
const std::map<std::string, std::string, std::less<>>* recorded_properties(const dir_graph::DirGraph& graph,
                                                                            std::string_view node_type) {
  if (!graph_node_type_metadata(graph)) return nullptr;
  const auto found = graph_node_type_metadata(graph)->find(node_type);
  return found == graph_node_type_metadata(graph)->end() ? nullptr : &found->second;
}

bool is_valid_time_bound(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property) {
  const auto& configs = graph_catalogue(graph).valid_time_registry().nodes;
  const auto found = configs.find(node_type);
  return found != configs.end() && (found->second.valid_from == property || found->second.valid_to == property);
}

}  // namespace

bool is_declared_node_property(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property) {
  // Valid-time bounds count as declared even when the graph has no schema definition.
  if (is_valid_time_bound(graph, node_type, property)) return true;
  const auto& schema = graph_catalogue(graph).schema_definition();
  return schema && mutation::property_declared_in_schema(node_type, property, &schema->node_schemas, {});
}

bool stored_for_type(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property) {
  // Resolution that gives back a different name shows that the property is an alias for this type,
  // so no column of that name is looked for.
  if (dir_graph::resolve_field_alias(graph, node_type, property) != property) return true;
  if (!graph_type_schemas(graph)) return false;
  const auto found = graph_type_schemas(graph)->find(node_type);
  // The type may have an entry with a null schema, hence the test of the pointer before the column
  // lookup.
  return found != graph_type_schemas(graph)->end() && found->second &&
         storage::schema_has_column(*found->second, storage::InternedKey::from_name(property));
}

namespace {

// The UnknownProperty message when the property is not known for the type, else none.
std::optional<std::string> unknown_property_message(std::string_view node_type, std::string_view property,
                                                    const dir_graph::DirGraph& graph) {
  if (always_known_property(property)) return std::nullopt;
  const auto* recorded = recorded_properties(graph, node_type);
  // With nothing recorded there is no list to call the key a typo against, so it is accepted.
  if (recorded == nullptr || recorded->empty()) return std::nullopt;
  if (recorded->contains(property) || is_declared_node_property(graph, node_type, property) ||
      stored_for_type(graph, node_type, property))
    return std::nullopt;
  // The map iterates in byte order, so the valid properties in the message come out sorted. With
  // age and city recorded, `agee` on Person gives "Unknown property 'agee' on Person.", the hint,
  // and then "age, city".
  std::vector<std::string> candidates;
  for (const auto& [name, dtype] : *recorded) candidates.push_back(name);
  return "Unknown property '" + std::string(property) + "' on " + std::string(node_type) + "." +
         mutation::did_you_mean_hint(property, candidates) + "\n  Valid properties: " +
         tessel::text::join(candidates, ", ");
}

// A property the valid-time configuration of one of the extra labels bounds.
bool bound_by_extra_label(const dir_graph::DirGraph& graph, const std::vector<std::string>& extra_labels,
                          std::string_view property) {
  return std::any_of(extra_labels.begin(), extra_labels.end(),
                     [&](const std::string& label) { return is_valid_time_bound(graph, label, property); });
}

}  // namespace

// Either source is enough: metadata that is absent or empty still leaves the type index to answer.
bool graph_records_node_types(const dir_graph::DirGraph& graph) {
  return (graph_node_type_metadata(graph) && !graph_node_type_metadata(graph)->empty()) ||
         !storage::known_type_names(graph_type_indices(graph)).empty();
}

bool is_known_label(const dir_graph::DirGraph& graph, std::string_view label) {
  // A non-null pointer suffices here, so a type recorded with no properties is still a known
  // label.
  if (recorded_properties(graph, label) != nullptr) return true;
  if (storage::type_is_known(graph_type_indices(graph), label)) return true;
  return graph_secondary_labels(graph).contains(storage::InternedKey::from_name(label));
}

namespace {

// Every node type name the graph knows, sorted, once each.
std::vector<std::string> known_node_types(const dir_graph::DirGraph& graph) {
  std::vector<std::string> names;
  if (graph_node_type_metadata(graph))
    for (const auto& [name, properties] : *graph_node_type_metadata(graph)) names.push_back(name);
  for (std::string_view name : storage::known_type_names(graph_type_indices(graph)))
    names.emplace_back(name);
  // Secondary labels are stored under interned keys and have to be turned back into text; a key
  // the interner cannot resolve is left out of the suggestions.
  for (const auto& [key, nodes] : graph_secondary_labels(graph))
    if (auto name = graph_interner(graph).try_resolve(key)) names.emplace_back(*name);
  // The three sources can name the same type, and std::unique removes only neighbours, so the sort
  // has to come first. It also gives the error message a stable order.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Check check_label(const dir_graph::DirGraph& graph, const std::string& label) {
  if (is_known_label(graph, label)) return {};
  // The candidate list spans all the graph's types, so it is built only once the label has failed.
  const std::vector<std::string> candidates = known_node_types(graph);
  return schema_error(error::SchemaErrorKind::UnknownNodeType,
                      "Unknown node type '" + label + "'." + mutation::did_you_mean_hint(label, candidates) +
                          "\n  Valid types: " + tessel::text::join(candidates, ", "));
}

Check check_read_node(const dir_graph::DirGraph& graph, const NodePattern& node) {
  if (dir_graph::graph_schema_locked(graph)) {
    std::vector<std::string> labels;
    // Alternatives replace node_type in the list, and under a locked schema each of them must be
    // known. (n:Person|Persn) is refused here for Persn, although the warning check in
    // pattern_graph_checks.cpp accepts it because of Person.
    if (node.alt_labels) labels = *node.alt_labels;
    else if (node.node_type) labels.push_back(*node.node_type);
    labels.insert(labels.end(), node.extra_labels.begin(), node.extra_labels.end());
    for (const std::string& label : labels)
      if (auto ok = check_label(graph, label); !ok) return ok;
  }
  if (!node.properties) return {};
  for (const auto& [key, matcher] : *node.properties) {
    if (node.alt_labels) {
      // A key is accepted when at least one alternative knows it: for (n:A|B {x: 1}) it is enough
      // that B records x. An alternative with no recorded properties accepts any key and so
      // settles the question too.
      const bool known_to_one = std::any_of(node.alt_labels->begin(), node.alt_labels->end(), [&](const std::string& label) {
        return check_node_property(label, key, graph).has_value();
      });
      if (known_to_one || !node.node_type) continue;
    } else if (!node.node_type || bound_by_extra_label(graph, node.extra_labels, key)) {
      continue;
    }
    if (auto ok = check_node_property(*node.node_type, key, graph); !ok) return ok;
  }
  return {};
}

// Sees only a null written in the statement; a parameter or expression that turns out null at run
// time does not count.
bool is_null_literal(const Expression& value) {
  const auto* literal = value.as<expr::Literal>();
  return literal != nullptr && literal->value.is_null();
}

Check check_write_pattern(const dir_graph::DirGraph& graph, const CreatePattern& pattern) {
  for (const CreateElement& element : pattern.elements) {
    const auto* node = std::get_if<CreateNodePattern>(&element.v);
    // Relationships and unlabelled nodes are passed over, and the labels themselves are not judged
    // here, only the property keys written on them.
    if (node == nullptr || !node->label) continue;
    for (const auto& [key, value] : node->properties) {
      if (bound_by_extra_label(graph, node->extra_labels, key)) continue;
      auto message = unknown_property_message(*node->label, key, graph);
      if (!message) continue;
      // A null literal may come from an empty field in a data row, so the message offers that
      // cause beside the typo.
      if (is_null_literal(value))
        *message += "\n  The value supplied for '" + key +
                    "' was null. If this key came from a data row rather than a typo, MERGE cannot key on null "
                    "\u2014 filter the row or supply a value.";
      return schema_error(error::SchemaErrorKind::UnknownProperty, std::move(*message));
    }
  }
  return {};
}

// What a statement is checked for, as the shared walk (syntax_walk.hpp) reaches it: every pattern it reads,
// MATCH's and those of EXISTS, COUNT { } and pattern comprehensions in any expression, the patterns it writes on
// a graph whose schema is locked, in its arms and bodies alike. The first failure is kept and ends the walk.
struct ClauseChecks {
  static constexpr bool kGuardsStack = true;

  const dir_graph::DirGraph& graph;
  // A default-constructed expected<void> holds success, so a walk that finds nothing wrong returns
  // success.
  Check first = {};

  bool stopped() const { return !first; }
  void pattern(const Pattern& read) {
    for (const PatternElement& element : read.elements) {
      // Without this test a later node that passes would overwrite the stored failure with
      // success. created_pattern guards `first` for the same reason.
      if (!first) return;
      if (const auto* node = std::get_if<NodePattern>(&element.v)) first = check_read_node(graph, *node);
    }
  }
  void created_pattern(const CreatePattern& pattern) {
    if (first && dir_graph::graph_schema_locked(graph)) first = check_write_pattern(graph, pattern);
  }
};

Check check_clauses(const dir_graph::DirGraph& graph, const std::vector<Clause>& clauses) {
  ClauseChecks checks{graph};
  SyntaxWalk(checks).clauses(clauses);
  return checks.first;
}

}  // namespace

Check check_node_property(std::string_view node_type, std::string_view property, const dir_graph::DirGraph& graph) {
  if (auto message = unknown_property_message(node_type, property, graph))
    return schema_error(error::SchemaErrorKind::UnknownProperty, std::move(*message));
  return {};
}

std::expected<void, error::EngineError> check_pattern_schema_names(const CypherQuery& query,
                                                                   const dir_graph::DirGraph& graph) {
  // A graph with no recorded types has nothing to compare against; on a locked schema, going on
  // would refuse labels merely because nothing has been recorded yet.
  if (!graph_records_node_types(graph)) return {};
  return check_clauses(graph, query.clauses);
}

}  // namespace tessel::graph::languages::cypher::semantic
