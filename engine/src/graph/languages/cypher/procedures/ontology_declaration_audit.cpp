/*
 * Checks stored data against the installed ontology in three steps that append to one shared
 * AuditLists: the per-property scorecard, the relationship rules judged over the data, then closed
 * labels. A finding either blocks the declaration or becomes a note, depending on its severity and
 * on whether its rule can refuse. The first step leaves the inverse, required, symmetric and
 * transitive checks to the second, and cardinality is split between them. The entry point then
 * accepts with the notes or refuses with a sorted report.
 */
#include "graph/languages/cypher/procedures/ontology_declaration_audit.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/procedures/ontology_audit.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

using ontology::EntityKind;
using ontology::Enforcement;
using ontology::OntologyStore;

// One override above Advisory is enough: a class at 'advisory' with {property_types: error} still
// has a check that can refuse, so its data must be read.
bool overrides_enforce(const ontology::EnforcementOverrides& overrides) {
  return std::any_of(overrides.begin(), overrides.end(),
                     [](const auto& entry) { return entry.second != Enforcement::Advisory; });
}

// Whether any rule of the store can warn or refuse; when none can, the data need not be read.
bool anything_enforced(const OntologyStore& store) {
  // Closed labels have no declaration of their own, so the store's severity decides for them.
  if (store.closed_labels && store.enforcement != Enforcement::Advisory) return true;
  for (const auto& [name, decl] : store.classes)
    if (decl.enforcement != Enforcement::Advisory || overrides_enforce(decl.enforcement_overrides)) return true;
  for (const auto& [name, decl] : store.relationships)
    if (decl.enforcement != Enforcement::Advisory || overrides_enforce(decl.enforcement_overrides)) return true;
  return false;
}

// The report rule of a scorecard check that refuses a declaration at error level; none for the others.
std::optional<std::string_view> refusing_rule(std::string_view check) {
  // Scorecard checks are plural where the report's rule names are singular; the three end and
  // bound checks share one name. The returned view of `check` is valid only as long as the
  // caller's string.
  if (check == "required_properties") return "required_property";
  if (check == "property_types") return "property_type";
  if (check == "domain" || check == "range" || check == "cardinality") return check;
  return std::nullopt;
}

// `errors` and `report` grow together, one line per entry, so either is empty exactly when the
// other is. Only `report` is sorted later, after which positions in the two need not match.
struct AuditLists {
  std::vector<std::string> errors;
  std::vector<OntologyReportEntry> report;
  std::vector<std::string> notes;

  void add(bool error, std::string line, OntologyReportEntry entry) {
    // A finding that does not refuse leaves only its text; its entry is dropped.
    if (!error) {
      notes.push_back("ontology: " + line);
      return;
    }
    errors.push_back(std::move(line));
    report.push_back(std::move(entry));
  }
};

// The percentage arrives already rounded: 3 of 24 is 12.5 and prints as "12.5", zero prints as
// "0.0". snprintf cuts at the buffer size instead of writing past it.
std::string one_decimal(double pct) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", pct);
  return buffer;
}

// Nodes of the domain class and its descendants holding more outgoing relationships of the type than `max`.
std::uint64_t nodes_above_maximum(const dir_graph::DirGraph& graph, const OntologyStore& store,
                                  const std::string& type, const std::string& domain, std::uint64_t max) {
  const storage::InternedKey key = storage::InternedKey::from_name(type);
  std::uint64_t above = 0;
  for (const std::string& cls : store.class_and_descendants(domain)) {
    auto nodes = storage::scan_type(graph_type_indices(graph), cls);
    if (!nodes) continue;
    while (const auto node = nodes->next()) {
      std::uint64_t count = 0;
      auto edges = storage::storage_node_edges(graph_backend(graph), *node, storage::Direction::Outgoing);
      // Other relationship types do not raise the count, and counting stops one past the maximum.
      // With max 2 the third matching edge makes count 3 and ends the walk; with max 0 the first
      // one does.
      while (const auto edge = edges.next())
        if (edge->connection_type == key && ++count > max) break;
      if (count > max) ++above;
    }
  }
  return above;
}

// Step over the scorecard broken down by property: the property, end-type and maximum rules.
void judge_scorecard(const dir_graph::DirGraph& graph, const OntologyStore& store,
                     const std::vector<rules::OntologyAuditRow>& rows, AuditLists& lists) {
  for (const rules::OntologyAuditRow& row : rows) {
    const std::size_t dot = row.rule.find('.');
    // A row with exemptions but no violations passes this filter, because above advisory level it
    // still becomes a note below.
    if (row.rule == "closed_labels" || (row.violations == 0 && row.exempted == 0) || dot == std::string::npos)
      continue;
    // "KNOWS.required_properties" splits into type "KNOWS" and check "required_properties".
    const std::string type = row.rule.substr(0, dot);
    const std::string check = row.rule.substr(dot + 1);
    // Judged over the relationships themselves, each pair once, in the next step.
    if (check == "inverse" || check == "required" || check == "symmetric" || check == "transitive") continue;
    // Gives for example "edge KNOWS.required_properties [since]: 3/24 (12.5%) violations (+2
    // exempted)".
    std::string line = row.entity_kind + " " + row.rule + (row.property ? " [" + *row.property + "]" : "") + ": " +
                       std::to_string(row.violations) + "/" + std::to_string(row.total) + " (" + one_decimal(row.pct) +
                       "%) violations" + (row.exempted != 0 ? " (+" + std::to_string(row.exempted) + " exempted)" : "");
    if (row.severity == Enforcement::Advisory) continue;
    if (row.violations == 0) {
      lists.notes.push_back("ontology: " + line);
      continue;
    }
    std::uint64_t count = row.violations;
    if (check == "cardinality") {
      // The scorecard counts both bounds; only the maximum is judged here, the minimum with the relationship
      // rules.
      const auto decl = store.relationships.find(type);
      if (decl == store.relationships.end() || !decl->second.domain || !decl->second.cardinality ||
          !decl->second.cardinality->max)
        continue;
      // Only the report entry takes this narrower count; the text line keeps the scorecard's
      // figures. Zero means that no node exceeds the maximum, so the row's violations are left to
      // the minimum rule.
      count = nodes_above_maximum(graph, store, type, *decl->second.domain, *decl->second.cardinality->max);
      if (count == 0) continue;
    }
    const auto rule = refusing_rule(check);
    // Error severity alone does not refuse: the check must also have a report rule. Otherwise the
    // finding goes to the notes.
    lists.add(row.severity == Enforcement::Error && rule.has_value(), std::move(line),
              OntologyReportEntry{std::string(rule.value_or(check)),
                                  row.entity_kind == "edge" ? EntityKind::Relationship : EntityKind::Node, type,
                                  row.property, count});
  }
}

// The transaction-end relationship rules over every stored node and relationship.
void judge_relationship_rules(const dir_graph::DirGraph& graph, const OntologyStore& store, AuditLists& lists) {
  ontology::OntologyFindings findings;
  findings.tally_all = true;
  dir_graph::judge_relationship_rules_over_data(graph, store, findings);
  for (const auto& [key, count] : findings.tally) {
    const auto& [rule, entity_type, severity] = key;
    // These are the rule names of the findings, not of the scorecard: 'required_relationship'
    // here, 'required' there. Any other name, or a severity other than "error", gives a note.
    const bool refusing = rule == "required_relationship" || rule == "min_cardinality" || rule == "inverse" ||
                          rule == "symmetric" || rule == "transitive";
    lists.add(severity == "error" && refusing,
              "edge " + entity_type + "." + rule + ": " + std::to_string(count) + " violation(s)",
              OntologyReportEntry{rule, EntityKind::Relationship, entity_type, std::nullopt, count});
  }
}

// A type with a zero count passes even when undeclared, since no node breaks the rule. Sorting by
// name gives the messages a fixed order whatever order the counts arrive in.
void judge_closed_labels(const dir_graph::DirGraph& graph, const OntologyStore& store, AuditLists& lists) {
  std::vector<std::pair<std::string, std::uint64_t>> undeclared;
  for (const auto& [type, count] : storage::type_node_counts(graph_type_indices(graph))) {
    if (count != 0 && !store.classes.contains(type)) undeclared.emplace_back(std::string(type), count);
  }
  std::sort(undeclared.begin(), undeclared.end());
  for (auto& [type, count] : undeclared)
    lists.add(store.enforcement == Enforcement::Error,
              "node closed_labels on '" + type + "': " + std::to_string(count) + " node(s)",
              OntologyReportEntry{"closed_labels", EntityKind::Node, type, std::nullopt, count});
}

}  // namespace

OntologyAuditResult check_ontology_against_data(const dir_graph::DirGraph& graph) {
  const auto& installed = dir_graph::graph_ontology(graph);
  // With no ontology, or with every rule advisory, nothing could refuse or warn, so the scan of
  // the graph is skipped.
  if (installed == nullptr || !anything_enforced(*installed)) return AuditAccepted{};
  const OntologyStore& store = *installed;
  AuditLists lists;
  if (store.declares_anything()) {
    executor::CypherExecutor ex;
    ex.graph = &graph;
    // The breakdown by property is what fills the property of each report entry.
    auto rows = rules::ontology_node_audit(ex, rules::AuditPartition::Property);
    // A failed scorecard ends the audit as neither accepted nor refused, so the caller must handle
    // this third result.
    if (!rows) return AuditFailed{std::move(rows.error())};
    judge_scorecard(graph, store, *rows, lists);
    judge_relationship_rules(graph, store, lists);
  }
  if (store.closed_labels && store.enforcement != Enforcement::Advisory) judge_closed_labels(graph, store, lists);
  // Notes reach the caller only on acceptance; a refusal carries the report and message alone.
  if (lists.report.empty()) return AuditAccepted{std::move(lists.notes)};
  // The rule is not part of the sort key, so entries that differ only by rule, such as domain and
  // range of one type, keep the order in which they were found.
  std::stable_sort(lists.report.begin(), lists.report.end(), [](const auto& a, const auto& b) {
    // An absent property sorts before every present one, as optionals compare.
    return std::tie(a.entity, a.entity_type, a.property) < std::tie(b.entity, b.entity_type, b.property);
  });
  std::string lines;
  // Lines keep the order of discovery. The message indents the first one itself; the separator
  // indents the rest.
  for (const std::string& line : lists.errors) lines += (lines.empty() ? "" : "\n  ") + line;
  std::string message = "ontology declaration refused \u2014 stored data already violates " +
                        std::to_string(lists.errors.size()) + " error-level rule(s):\n  " + lines +
                        "\nFix the data, or declare the rule at 'warn' or 'advisory'; nothing was changed.";
  return AuditRefused{std::move(lists.report), std::move(message)};
}

}  // namespace tessel::graph::languages::cypher::procedures
