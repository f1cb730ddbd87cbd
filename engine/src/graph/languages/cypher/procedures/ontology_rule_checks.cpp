/*
 * Runs the checks that a declared ontology implies over the stored nodes and edges and returns the
 * offenders as rows. relationship_checks turns one declaration into an ordered list of checks, and
 * ontology_rule_violations sends each to an edge scan, a node scan or a parametrised rule builder.
 * The property checks have scans of their own, which also feed the two listing procedures at the
 * end. Callers must ask runs_parameterless_form before run_parameterless_rule, because the latter
 * takes a declared ontology for granted. The scans written here poll the deadline as they go, and
 * an error drops the findings gathered so far.
 */
#include "graph/languages/cypher/procedures/ontology_rule_checks.hpp"

#include <array>
#include <utility>

#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/procedures/rule_support.hpp"
#include "graph/ontology/declared_type_match.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::procedures::rules {

namespace {

using datatypes::Value;
using ontology::OntologyStore;
using ontology::RelationshipDecl;
using storage::InternedKey;

// ontology_check_name indexes this array with the numeric value of the enumerator, so the order
// must stay that of OntologyCheck. The names also serve as keys into a declaration's exemptions
// and as the second half of rule labels, so changing one changes both.
constexpr std::array<std::string_view, 9> kCheckNames{"domain",        "range",       "required",
                                                     "required_properties", "property_types", "cardinality",
                                                     "inverse",       "symmetric",   "transitive"};

// The checks each parameter-less rule form runs, in order.
std::vector<OntologyCheck> selected_checks(std::string_view name) {
  if (name == "type_domain_violation") return {OntologyCheck::Domain};
  if (name == "type_range_violation") return {OntologyCheck::Range};
  if (name == "missing_required_edge") return {OntologyCheck::Required};
  if (name == "cardinality_violation") return {OntologyCheck::Cardinality};
  // One rule name covers both checks, since a symmetric relationship is judged as its own inverse.
  if (name == "inverse_violation") return {OntologyCheck::Inverse, OntologyCheck::Symmetric};
  if (name == "transitivity_violation") return {OntologyCheck::Transitive};
  // The empty result is how runs_parameterless_form recognises a name that has no parameter-less
  // form.
  return {};
}

std::vector<YieldItem> columns(std::initializer_list<const char*> names) {
  std::vector<YieldItem> items;
  for (const char* name : names) items.push_back(YieldItem{name, std::nullopt});
  return items;
}

Value string_list(const std::vector<std::string>& names) {
  Value::List list;
  list.reserve(names.size());
  for (const std::string& name : names) list.push_back(Value::string(name));
  return Value::list(std::move(list));
}

// The name of a node's primary type; an unknown key is a broken invariant of the interner.
executor::Outcome<std::string> node_type_name(const dir_graph::DirGraph& graph, std::uint32_t node) {
  // A node without a type key gives an empty name and no error, and the callers hand that name on
  // to the class lookups.
  const auto key = dir_graph::node_type_key(graph_backend(graph), node);
  if (!key) return std::string();
  const auto name = graph_interner(graph).try_resolve(*key);
  if (!name)
    return executor::fail("internal error: node type key " + std::to_string(key->value) +
                          " is missing from the graph's string interner");
  return std::string(*name);
}

// The rows of a parametrised builder run with a parameter map the declaration supplies; the blamed node is
// the one bound under the first column.
executor::Outcome<RuleFindings> builder_findings(const executor::CypherExecutor& ex, std::string_view proc,
                                                 const ProcedureArgs& args, const std::vector<YieldItem>& items,
                                                 std::string_view first_column, RuleFindings found = {}) {
  // The signature is dereferenced untested, so `proc` must be a name that rule_signature knows.
  // `found` comes in by value and goes out again, which lets a caller collect the rows of several
  // runs in one result.
  auto rows = run_rule_builder(ex, *rule_signature(proc), args, items);
  if (!rows) return executor::fail(std::move(rows.error()));
  const auto name = executor::yield_output_name(items, first_column);
  for (executor::ResultRow& row : *rows) {
    // The binding points into the row, so its node has to be read before the row is moved below.
    const executor::NodeBinding* blamed = name ? row.node_binding(*name) : nullptr;
    // One entry is added per row to keep `blamed` and `rows` aligned by index. Zero fills the
    // place when the first column is not yielded or holds no node, so a caller that needs the
    // blamed node must yield that column.
    found.blamed.push_back(blamed != nullptr ? blamed->node : 0);
    found.rows.push_back(std::move(row));
  }
  return found;
}

// Edges of the type whose source (domain) or target (range) is not of the declared class or a descendant.
executor::Outcome<RuleFindings> end_class_findings(const executor::CypherExecutor& ex, const OntologyStore& store,
                                                   const std::string& type, const std::string& cls, bool source_end,
                                                   const std::vector<YieldItem>& items) {
  const std::string_view proc = source_end ? "type_domain_violation" : "type_range_violation";
  // Both columns are demanded whichever end is judged, and before the scan starts, so an
  // unsuitable YIELD fails without reading an edge.
  auto source_column = required_column(items, proc, "source");
  if (!source_column) return executor::fail(std::move(source_column.error()));
  auto target_column = required_column(items, proc, "target");
  if (!target_column) return executor::fail(std::move(target_column.error()));
  // The key is made from the name alone, without asking the graph, so a type that has no edges
  // simply matches nothing.
  const InternedKey key = InternedKey::from_name(type);
  RuleFindings found;
  std::uint64_t step = 0;
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(*ex.graph));
  while (const auto edge = edges.next()) {
    // The step counts edges of other types too; a long scan with few matches would otherwise
    // rarely look at the deadline.
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (edge->connection_type != key) continue;
    auto end_type = node_type_name(*ex.graph, source_end ? edge->source : edge->target);
    if (!end_type) return executor::fail(std::move(end_type.error()));
    // With range Company and Employer declared as a Company, an edge to an Employer passes here,
    // while an edge to a City is reported if City does not descend from Company.
    if (store.is_a(*end_type, cls)) continue;
    executor::ResultRow& row = found.rows.emplace_back();
    row.bind_node(*source_column, edge->source);
    row.bind_node(*target_column, edge->target);
    // The source is blamed for a range violation as well, although the target is the node whose
    // class does not fit.
    found.blamed.push_back(edge->source);
  }
  return found;
}

// The nodes of the domain class and its descendants that hold no outgoing relationship of the type. Unlike
// the parametrised rule, a class that no such relationship leaves is judged too: its nodes are the findings.
executor::Outcome<RuleFindings> required_findings(const executor::CypherExecutor& ex, const OntologyStore& store,
                                                  const std::string& type, const std::string& domain,
                                                  const std::vector<YieldItem>& items) {
  RuleFindings found;
  const InternedKey key = InternedKey::from_name(type);
  // The counter runs on across the classes, so many small classes are held to the deadline like
  // one large class.
  std::uint64_t step = 0;
  for (const std::string& cls : store.class_and_descendants(domain)) {
    auto members = storage::scan_type(graph_type_indices(*ex.graph), cls);
    // A declared class that the type index has no scan for contributes nothing, and its
    // descendants are still visited.
    if (!members) continue;
    // The column is looked up only for a class that can be scanned, so a YIELD without `node` is
    // refused only when such a class exists.
    auto column = required_column(items, "missing_required_edge", "node");
    if (!column) return executor::fail(std::move(column.error()));
    while (const auto node = members->next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      // A single outgoing edge of the type is enough, whatever its target; the target's class is
      // the range check's concern.
      if (node_has_edge_of_type(graph_backend(*ex.graph), *node, storage::Direction::Outgoing, key)) continue;
      found.rows.emplace_back().bind_node(*column, *node);
      found.blamed.push_back(*node);
    }
  }
  return found;
}

// Runs the parametrised rule once for each stored class under the domain and joins the rows. Both
// `domain` and `cardinality` are dereferenced, so the caller must make sure they are set;
// ontology_rule_violations tests the domain and relies on relationship_checks for the other.
executor::Outcome<RuleFindings> cardinality_findings(const executor::CypherExecutor& ex, const OntologyStore& store,
                                                     const std::string& type, const RelationshipDecl& decl,
                                                     const std::vector<YieldItem>& items) {
  RuleFindings found;
  for (const std::string& cls : store.class_and_descendants(*decl.domain)) {
    if (!storage::type_is_known(graph_type_indices(*ex.graph), cls)) continue;
    ProcedureArgs args{{"type", Value::string(cls)}, {"edge", Value::string(type)}};
    // A bound past the signed range cannot be exceeded by any count, so it saturates.
    const auto bound = [](std::uint64_t n) {
      // An input of 9223372036854775808, one past the signed maximum, becomes 9223372036854775807;
      // smaller values pass unchanged.
      return Value::int64(static_cast<std::int64_t>(std::min<std::uint64_t>(n, INT64_MAX)));
    };
    // A bound that was not declared is left out of the map altogether, so the builder can tell it
    // from a bound of zero.
    if (decl.cardinality->min) args.insert_or_assign("min", bound(*decl.cardinality->min));
    if (decl.cardinality->max) args.insert_or_assign("max", bound(*decl.cardinality->max));
    // The findings so far are moved in and come back extended, so `found` must not be read between
    // this call and the assignment below.
    auto more = builder_findings(ex, "cardinality_violation", args, items, "node", std::move(found));
    if (!more) return executor::fail(std::move(more.error()));
    found = std::move(*more);
  }
  return found;
}

// Stops at the first edge of the type; a type without edges is a whole scan, so it keeps to the deadline too.
executor::Outcome<bool> graph_has_edge_type(const executor::CypherExecutor& ex, const std::string& type) {
  const InternedKey key = InternedKey::from_name(type);
  std::uint64_t step = 0;
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(*ex.graph));
  while (const auto edge = edges.next()) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (edge->connection_type == key) return true;
  }
  return false;
}

// Adds the declared property name to `failed` when the value breaks the check. Callers go through
// the properties in order, so the first entry is the one the `property` column shows.
void judge_property(const std::optional<Value>& value, bool required_check, std::string_view declared,
                    const std::string& property, std::vector<std::string>& failed) {
  if (dir_graph::ontology_property_value_violates(value, required_check, declared)) failed.push_back(property);
}

// The YIELD refusal-free column binding of the listings: every column is optional.
void bind_if_yielded(executor::ResultRow& row, const std::vector<YieldItem>& items, std::string_view column,
                     const Value& value) {
  if (const auto name = executor::yield_output_name(items, column)) row.bind_value(*name, value);
}

void bind_node_if_yielded(executor::ResultRow& row, const std::vector<YieldItem>& items, std::string_view column,
                          std::uint32_t node) {
  if (const auto name = executor::yield_output_name(items, column)) row.bind_node(*name, node);
}

// The scans below drop findings with nothing failed, so null is only the answer for a finding
// built some other way.
Value first_failed(const PropertyFinding& finding) {
  return finding.failed.empty() ? Value::null() : Value::string(finding.failed.front());
}

}  // namespace

std::string_view ontology_check_name(OntologyCheck check) noexcept {
  return kCheckNames[static_cast<std::size_t>(check)];
}

// Lists the checks in the order of kCheckNames. A declaration with a domain, a cardinality and the
// symmetric flag gives Domain, Cardinality, Symmetric. An inverse name alone adds nothing, as it
// must also be enforced. Required and Cardinality are listed even without a domain, and
// ontology_rule_violations then finds nothing for them.
std::vector<OntologyCheck> relationship_checks(const RelationshipDecl& decl) {
  std::vector<OntologyCheck> checks;
  if (decl.domain) checks.push_back(OntologyCheck::Domain);
  if (decl.range) checks.push_back(OntologyCheck::Range);
  if (decl.required) checks.push_back(OntologyCheck::Required);
  if (!decl.required_properties.empty()) checks.push_back(OntologyCheck::RequiredProperties);
  if (!decl.property_types.empty()) checks.push_back(OntologyCheck::PropertyTypes);
  if (decl.cardinality) checks.push_back(OntologyCheck::Cardinality);
  if (decl.inverse_name && decl.inverse_enforced) checks.push_back(OntologyCheck::Inverse);
  if (decl.symmetric) checks.push_back(OntologyCheck::Symmetric);
  if (decl.transitive) checks.push_back(OntologyCheck::Transitive);
  return checks;
}

// These names have to match the columns that the scans and builders bind for the check, and the
// first is the one builder_findings callers name as blamed.
std::vector<YieldItem> ontology_check_columns(OntologyCheck check) {
  switch (check) {
    case OntologyCheck::Required:
      return columns({"node"});
    case OntologyCheck::Cardinality:
      return columns({"node", "count"});
    case OntologyCheck::Inverse:
    case OntologyCheck::Symmetric:
      return columns({"a", "b"});
    case OntologyCheck::Transitive:
      return columns({"a", "b", "c"});
    // Covers the domain, range and both property checks, whose findings are edges.
    default:
      return columns({"source", "target"});
  }
}

// Null stands for both a graph without a store and a store that declares nothing. The pointer is
// borrowed from the graph, so it is valid only as long as that store stays installed.
const OntologyStore* declared_ontology(const executor::CypherExecutor& ex) {
  const auto& store = dir_graph::graph_ontology(*ex.graph);
  return store != nullptr && store->declares_anything() ? store.get() : nullptr;
}

// Expects a check that relationship_checks listed for this same declaration: the domain, range and
// inverse name are dereferenced on the strength of that list. Each result has one blamed node per
// row.
executor::Outcome<RuleFindings> ontology_rule_violations(const executor::CypherExecutor& ex, const OntologyStore& store,
                                                          const std::string& type, const RelationshipDecl& decl,
                                                          OntologyCheck check, const std::vector<YieldItem>& items) {
  switch (check) {
    case OntologyCheck::Domain:
      return end_class_findings(ex, store, type, *decl.domain, true, items);
    case OntologyCheck::Range:
      return end_class_findings(ex, store, type, *decl.range, false, items);
    case OntologyCheck::Required:
      // Without a domain there is no class whose nodes could be required to hold the relationship,
      // so the result is empty, not an error.
      if (!decl.domain) return RuleFindings{};
      return required_findings(ex, store, type, *decl.domain, items);
    case OntologyCheck::Cardinality:
      if (!decl.domain) return RuleFindings{};
      return cardinality_findings(ex, store, type, decl, items);
    case OntologyCheck::Inverse:
    case OntologyCheck::Symmetric: {
      auto present = graph_has_edge_type(ex, type);
      if (!present) return executor::fail(std::move(present.error()));
      // A declared type that no edge uses yet has nothing to violate, so the builder is not run.
      if (!*present) return RuleFindings{};
      // A symmetric KNOWS runs with rel_a and rel_b both KNOWS; an enforced inverse runs with the
      // declared type and the inverse name.
      const std::string back = check == OntologyCheck::Inverse ? *decl.inverse_name : type;
      return builder_findings(ex, "inverse_violation",
                              ProcedureArgs{{"rel_a", Value::string(type)}, {"rel_b", Value::string(back)}}, items, "a");
    }
    case OntologyCheck::Transitive: {
      auto present = graph_has_edge_type(ex, type);
      if (!present) return executor::fail(std::move(present.error()));
      if (!*present) return RuleFindings{};
      return builder_findings(ex, "transitivity_violation", ProcedureArgs{{"rel", Value::string(type)}}, items, "a");
    }
    // The property checks leave the switch for the shared code below, which adds details the other
    // checks do not fill in.
    case OntologyCheck::RequiredProperties:
    case OntologyCheck::PropertyTypes:
      break;
  }
  auto findings = edge_property_findings(ex, store, type, decl, check);
  if (!findings) return executor::fail(std::move(findings.error()));
  // Either column may be left out here, unlike in the domain and range checks; a row is still
  // added for each finding, so the row count does not depend on the YIELD.
  const auto source = executor::yield_output_name(items, "source");
  const auto target = executor::yield_output_name(items, "target");
  RuleFindings found;
  for (PropertyFinding& finding : *findings) {
    executor::ResultRow& row = found.rows.emplace_back();
    if (source) row.bind_node(*source, finding.source);
    if (target) row.bind_node(*target, finding.target);
    found.blamed.push_back(finding.source);
    // Exemptions and failed properties are recorded only on this path, one entry per row. A reader
    // of the result must not index them for the other checks.
    found.exempt.push_back(finding.exempt);
    found.row_properties.push_back(std::move(finding.failed));
  }
  return found;
}

// Scans the edges once and returns one finding per offending edge, with its failed properties
// gathered in it. An edge that fails on both `since` and `role` is therefore one finding with two
// names, not two findings.
executor::Outcome<std::vector<PropertyFinding>> edge_property_findings(const executor::CypherExecutor& ex,
                                                                       const OntologyStore& store,
                                                                       const std::string& type,
                                                                       const RelationshipDecl& decl,
                                                                       OntologyCheck check) {
  const bool required_check = check == OntologyCheck::RequiredProperties;
  const std::string_view check_name = ontology_check_name(check);
  std::vector<std::string> covered;
  if (required_check) {
    // A property named twice in the declaration is judged once, so it cannot appear twice among
    // the failures.
    covered = ontology::distinct_names(decl.required_properties);
  } else {
    for (const auto& [property, declared] : decl.property_types) covered.push_back(property);
  }
  // `keys` runs parallel to `covered`, so the names are turned into keys once and not for each
  // edge.
  std::vector<InternedKey> keys;
  for (const std::string& property : covered) keys.push_back(InternedKey::from_name(property));
  const bool has_exemptions = decl.exempt.contains(check_name);
  const InternedKey edge_key = InternedKey::from_name(type);
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  std::vector<PropertyFinding> findings;
  std::uint64_t step = 0;
  storage::EdgeReferences edges = storage::storage_edge_references(backend);
  while (const auto edge = edges.next()) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (edge->connection_type != edge_key) continue;
    PropertyFinding finding;
    for (std::size_t i = 0; i < covered.size(); ++i) {
      // The lookup needs no end test: outside the required check the covered names were taken from
      // this same map. The required check has no declared type to pass and gives an empty view.
      const std::string_view declared = required_check ? std::string_view() : decl.property_types.find(covered[i])->second;
      judge_property(storage::storage_edge_property(backend, edge->index, keys[i]), required_check, declared,
                     covered[i], finding.failed);
    }
    if (finding.failed.empty()) continue;
    finding.source = edge->source;
    finding.target = edge->target;
    // An exempt edge stays in the findings and is only flagged, leaving its treatment to the
    // caller. The source's type is resolved only when the declaration has exemptions for this
    // check, which spares the lookup otherwise.
    if (has_exemptions) {
      auto source_type = node_type_name(*ex.graph, edge->source);
      if (!source_type) return executor::fail(std::move(source_type.error()));
      finding.exempt = ontology::source_exempt(store, decl, check_name, *source_type);
    }
    findings.push_back(std::move(finding));
  }
  return findings;
}

// Judges the nodes of a class and of its descendants against the declaration of `cls` alone. What
// the descendants declare themselves takes a separate call.
executor::Outcome<ClassPropertyFindings> class_property_findings(const executor::CypherExecutor& ex,
                                                                 const OntologyStore& store, const std::string& cls,
                                                                 const ontology::ClassDecl& decl, std::string_view check,
                                                                 const std::vector<std::string>& names) {
  const bool required_check = check == "required_properties";
  std::vector<InternedKey> keys;
  for (const std::string& property : names) keys.push_back(InternedKey::from_name(property));
  ClassPropertyFindings out;
  std::uint64_t step = 0;
  // One buffer serves all members. It is refilled for each, because an alias is resolved for a
  // particular node type and the same property name may lead to different fields.
  std::vector<std::string_view> resolved(names.size());
  for (const std::string& member : store.class_and_descendants(cls)) {
    auto nodes = storage::scan_type(graph_type_indices(*ex.graph), member);
    if (!nodes) continue;
    for (std::size_t i = 0; i < names.size(); ++i) resolved[i] = dir_graph::resolve_field_alias(*ex.graph, member, names[i]);
    while (const auto node = nodes->next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      // Counted before judging, so nodes that pass are included: ten nodes with three offenders
      // give a count of ten and three findings.
      ++out.judged;
      PropertyFinding finding;
      for (std::size_t i = 0; i < names.size(); ++i) {
        // Unlike in the edge scan the name may be missing from the type map, since a required
        // property needs no declared type; an empty view is passed in that case.
        const auto declared = decl.property_types.find(names[i]);
        judge_property(dir_graph::ontology_node_property_value(*ex.graph, *node, resolved[i], keys[i]), required_check,
                       declared == decl.property_types.end() ? std::string_view() : std::string_view(declared->second),
                       names[i], finding.failed);
      }
      if (finding.failed.empty()) continue;
      // A node finding has just one node, which is stored as the source; the target and the exempt
      // flag keep their initial values.
      finding.source = *node;
      out.findings.push_back(std::move(finding));
    }
  }
  return out;
}

// The three conditions must hold together. With arguments given, a name that has no such form, or
// nothing declared, the answer is false and run_parameterless_rule must not be called.
bool runs_parameterless_form(const executor::CypherExecutor& ex, std::string_view name, const ProcedureArgs& args) {
  return args.empty() && !selected_checks(name).empty() && declared_ontology(ex) != nullptr;
}

ProcedureRows run_parameterless_rule(const executor::CypherExecutor& ex, std::string_view name,
                                     const std::vector<YieldItem>& items) {
  // Dereferenced without a test, relying on runs_parameterless_form having returned true for this
  // graph.
  const OntologyStore& store = *declared_ontology(ex);
  const std::vector<OntologyCheck> selected = selected_checks(name);
  const auto rule_column = executor::yield_output_name(items, "rule");
  std::vector<executor::ResultRow> rows;
  // Rows come out grouped by relationship in the store's order, then by check in the order of
  // relationship_checks. The selection only filters, so its own order has no effect.
  for (const auto& [type, decl] : store.relationships) {
    for (const OntologyCheck check : relationship_checks(decl)) {
      if (std::find(selected.begin(), selected.end(), check) == selected.end()) continue;
      auto found = ontology_rule_violations(ex, store, type, decl, check, items);
      if (!found) return executor::fail(std::move(found.error()));
      // A domain violation of WORKS_AT is labelled WORKS_AT.domain. The label tells apart the rows
      // of inverse_violation, which may come from either the inverse or the symmetric check.
      const Value label = Value::string(type + "." + std::string(ontology_check_name(check)));
      for (executor::ResultRow& row : found->rows) {
        // The rule column is optional; without it the rows still appear but no longer say which
        // declaration they break.
        if (rule_column) row.bind_value(*rule_column, label);
        rows.push_back(std::move(row));
      }
    }
  }
  return rows;
}

ProcedureRows node_property_violation_rows(const executor::CypherExecutor& ex, const ProcedureArgs& args,
                                           const std::vector<YieldItem>& items) {
  if (!args.empty())
    return executor::fail("CALL node_property_violation takes no parameters \u2014 it reads class declarations.");
  // An absent ontology is an error here, so that an empty result can only mean that no violation
  // was found.
  const OntologyStore* store = declared_ontology(ex);
  if (store == nullptr)
    return executor::fail("node_property_violation: no ontology declared \u2014 declare one with CALL db.ontology.declare({...})");
  std::vector<executor::ResultRow> rows;
  for (const auto& [cls, decl] : store->classes) {
    // These strings select the properties and are also yielded as they stand in the `check`
    // column.
    for (const std::string_view check : {"required_properties", "property_types"}) {
      const std::vector<std::string> names = ontology::ontology_check_properties(decl, check);
      if (names.empty()) continue;
      // The scan includes descendants, so a node can be listed under its own class and again under
      // an ancestor that also declares properties. The `class` column names the declaring class,
      // not the node's type.
      auto found = class_property_findings(ex, *store, cls, decl, check, names);
      if (!found) return executor::fail(std::move(found.error()));
      for (const PropertyFinding& finding : found->findings) {
        executor::ResultRow& row = rows.emplace_back();
        bind_if_yielded(row, items, "class", Value::string(cls));
        bind_if_yielded(row, items, "check", Value::string(std::string(check)));
        bind_node_if_yielded(row, items, "node", finding.source);
        // `property` shows the first failure only, and `properties` the full list for the same
        // node.
        bind_if_yielded(row, items, "property", first_failed(finding));
        bind_if_yielded(row, items, "properties", string_list(finding.failed));
      }
    }
  }
  return rows;
}

ProcedureRows edge_property_violation_rows(const executor::CypherExecutor& ex, const ProcedureArgs& args,
                                           const std::vector<YieldItem>& items) {
  if (!args.empty())
    return executor::fail(
        "CALL edge_property_violation takes no parameters \u2014 it lists the flagged edges of every declaration "
        "carrying required_properties or property_types.");
  const OntologyStore* store = declared_ontology(ex);
  if (store == nullptr)
    return executor::fail("edge_property_violation: no ontology declared \u2014 declare one with CALL db.ontology.declare({...})");
  std::vector<executor::ResultRow> rows;
  for (const auto& [type, decl] : store->relationships) {
    for (const OntologyCheck check : relationship_checks(decl)) {
      // The other checks of the declaration are passed over, as their findings name no properties.
      if (check != OntologyCheck::RequiredProperties && check != OntologyCheck::PropertyTypes) continue;
      auto found = edge_property_findings(ex, *store, type, decl, check);
      if (!found) return executor::fail(std::move(found.error()));
      for (const PropertyFinding& finding : *found) {
        // An edge that breaks both property checks gets a row for each, told apart by the `check`
        // column.
        executor::ResultRow& row = rows.emplace_back();
        bind_if_yielded(row, items, "relationship", Value::string(type));
        bind_if_yielded(row, items, "check", Value::string(std::string(ontology_check_name(check))));
        bind_node_if_yielded(row, items, "source", finding.source);
        bind_node_if_yielded(row, items, "target", finding.target);
        bind_if_yielded(row, items, "property", first_failed(finding));
        bind_if_yielded(row, items, "properties", string_list(finding.failed));
        // Exempt edges are listed as well, marked true, so a query that wants only the enforced
        // ones has to filter on this column.
        bind_if_yielded(row, items, "exempt", Value::boolean(finding.exempt));
      }
    }
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures::rules
