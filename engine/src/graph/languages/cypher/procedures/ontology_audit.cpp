/*
 * Audits the graph against its declared ontology and returns one record per check, or several when
 * the caller asks for a split by class or property. Each check fills a tally with the rows found,
 * the rows exempted and the population they are measured against, and one shared step turns
 * tallies into records. Arguments are validated first, then relationship checks, class property
 * checks and, if the store closes its labels, the undeclared-type check append to the same list in
 * that order. A failure in any of them ends the audit without partial results. The finished
 * records then become result rows holding just the yielded columns.
 */
#include "graph/languages/cypher/procedures/ontology_audit.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/procedures/ontology_rule_checks.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::procedures::rules {

namespace {

using datatypes::Value;
using ontology::Enforcement;
using ontology::OntologyStore;

// What one check found, before it becomes one record or the records of a partition.
struct CheckTally {
  std::string rule;
  std::string entity_kind;
  Enforcement severity = Enforcement::Advisory;
  // Every row the check found, exempted ones included, so it must stay at least as large as
  // `exempted`: the reported violations are the unsigned difference of the two.
  std::uint64_t rows = 0;
  std::uint64_t exempted = 0;
  // The denominator of the percentage. What it counts depends on the check: nodes of the domain
  // classes, edges of the type, nodes judged, or all nodes of the graph.
  std::uint64_t total = 0;
  // Per blamed node type, the rows not exempted (domain_class partition).
  std::map<std::string, std::uint64_t> by_class;
  // Per covered property, the rows not exempted that fail it (property partition); empty for other checks.
  std::map<std::string, std::uint64_t> by_property;
  // Set even when no row fails, so that a property partition can tell a property check from one
  // that has no properties to split by.
  bool property_check = false;
};

// `violations` is passed separately because a partitioned record carries its own share, while
// `exempted` and `total` stay those of the whole check. With 3 of 50 rows blamed on one class,
// that class's record reads 3, 50 and 6.0 percent, not a share of the class's own size.
OntologyAuditRow record_of(const CheckTally& tally, std::uint64_t violations) {
  OntologyAuditRow row;
  row.rule = tally.rule;
  row.entity_kind = tally.entity_kind;
  row.violations = violations;
  row.exempted = tally.exempted;
  row.total = tally.total;
  row.pct = audit_percentage(violations, tally.total);
  row.severity = tally.severity;
  return row;
}

void emit(const CheckTally& tally, AuditPartition partition, std::vector<OntologyAuditRow>& out) {
  const std::uint64_t violations = tally.rows - tally.exempted;
  // Without blamed classes the check falls through to the single record at the end, so a check
  // with no violations still appears, with `domain_class` unset.
  if (partition == AuditPartition::DomainClass && !tally.by_class.empty()) {
    for (const auto& [cls, count] : tally.by_class) {
      OntologyAuditRow row = record_of(tally, count);
      row.domain_class = cls;
      out.push_back(std::move(row));
    }
    return;
  }
  // Properties with a count of zero get a record too. A row that fails two properties is counted
  // under both, so the counts of a partition can add up to more than the check's violations.
  // Checks that don't concern properties keep their single record here.
  if (partition == AuditPartition::Property && tally.property_check) {
    for (const auto& [property, count] : tally.by_property) {
      OntologyAuditRow row = record_of(tally, count);
      row.property = property;
      out.push_back(std::move(row));
    }
    return;
  }
  out.push_back(record_of(tally, violations));
}

std::uint64_t type_node_count(const dir_graph::DirGraph& graph, std::string_view type) {
  return storage::type_node_count(graph_type_indices(graph), type);
}

// Counts by walking all edges of the graph and comparing interned type keys, so its cost grows
// with the whole graph and not with the type. A type without edges gives 0.
executor::Outcome<std::uint64_t> edge_count_of(const executor::CypherExecutor& ex, const std::string& type) {
  const storage::InternedKey key = storage::InternedKey::from_name(type);
  std::uint64_t count = 0;
  std::uint64_t step = 0;
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(*ex.graph));
  while (const auto edge = edges.next()) {
    // `step` advances on every edge, matching or not; driving the periodic check with `count`
    // would leave a long scan with few matches without regular deadline checks.
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (edge->connection_type == key) ++count;
  }
  return count;
}

// Counts a row that is not exempted under the primary type of the node it blames.
executor::Status count_blamed(const dir_graph::DirGraph& graph, std::uint32_t node,
                              std::map<std::string, std::uint64_t>& by_class) {
  // Goes from node to type key, then from key to name. A miss in either fails the audit instead of
  // skipping the row, which would leave the class counts short of the violations.
  const auto key = dir_graph::node_type_key(graph_backend(graph), node);
  const auto name = key ? graph_interner(graph).try_resolve(*key) : std::nullopt;
  if (!name) return executor::fail("internal error: a node type key is missing from the graph's string interner");
  ++by_class[std::string(*name)];
  return {};
}

executor::Status relationship_tallies(const executor::CypherExecutor& ex, const OntologyStore& store,
                                      AuditPartition partition, std::vector<OntologyAuditRow>& out) {
  for (const auto& [type, decl] : store.relationships) {
    // Filled by the first check that needs it and reused by the later checks of this relationship
    // type, so the edge scan runs at most once per type, and not at all when only node-based
    // checks are declared.
    std::optional<std::uint64_t> edges;
    for (const OntologyCheck check : relationship_checks(decl)) {
      const std::string_view name = ontology_check_name(check);
      auto found = ontology_rule_violations(ex, store, type, decl, check, ontology_check_columns(check));
      if (!found) return executor::fail(std::move(found.error()));
      CheckTally tally;
      tally.rule = type + "." + std::string(name);
      tally.entity_kind = "edge";
      tally.severity = ontology::effective_severity(decl.enforcement_overrides, decl.enforcement, name);
      tally.rows = found->rows.size();
      // These two checks are measured against nodes, not edges: the total sums the nodes of the
      // domain class and its descendants. With no domain declared it stays 0, and the percentage
      // is then reported as 0.0.
      if (check == OntologyCheck::Required || check == OntologyCheck::Cardinality) {
        if (decl.domain)
          for (const std::string& cls : store.class_and_descendants(*decl.domain))
            tally.total += type_node_count(*ex.graph, cls);
      } else {
        if (!edges) {
          auto counted = edge_count_of(ex, type);
          if (!counted) return executor::fail(std::move(counted.error()));
          edges = *counted;
        }
        tally.total = *edges;
      }
      tally.property_check = check == OntologyCheck::RequiredProperties || check == OntologyCheck::PropertyTypes;
      // Indexing the map creates each declared property with a count of 0, so properties nobody
      // violates still show up in the property partition.
      if (tally.property_check) {
        if (check == OntologyCheck::RequiredProperties) {
          for (const std::string& property : decl.required_properties) tally.by_property[property];
        } else {
          for (const auto& [property, declared] : decl.property_types) tally.by_property[property];
        }
      }
      for (std::size_t i = 0; i < found->rows.size(); ++i) {
        // `exempt` may be shorter than `rows`; a row beyond its end counts as not exempted. An
        // exempted row adds to neither the class nor the property counts.
        const bool exempt = i < found->exempt.size() && found->exempt[i];
        if (exempt) {
          ++tally.exempted;
          continue;
        }
        // `blamed` is indexed by row without a length test, so it needs an entry for every row
        // that isn't exempted. `row_properties` may be shorter or empty.
        if (partition == AuditPartition::DomainClass)
          if (auto ok = count_blamed(*ex.graph, found->blamed[i], tally.by_class); !ok) return ok;
        if (i < found->row_properties.size())
          for (const std::string& property : found->row_properties[i]) ++tally.by_property[property];
      }
      emit(tally, partition, out);
    }
  }
  return {};
}

// Runs the two property checks of each class. Nothing is exempted here, so every finding is a
// violation, and the total is the number of nodes the check judged.
executor::Status class_tallies(const executor::CypherExecutor& ex, const OntologyStore& store,
                               AuditPartition partition, std::vector<OntologyAuditRow>& out) {
  for (const auto& [cls, decl] : store.classes) {
    for (const std::string_view check : {"required_properties", "property_types"}) {
      const std::vector<std::string> names = ontology::ontology_check_properties(decl, check);
      // A class that declares no properties for this check yields no record at all, rather than
      // one with zeros.
      if (names.empty()) continue;
      auto found = class_property_findings(ex, store, cls, decl, check, names);
      if (!found) return executor::fail(std::move(found.error()));
      CheckTally tally;
      tally.rule = cls + "." + std::string(check);
      tally.entity_kind = "node";
      tally.severity = ontology::effective_severity(decl.enforcement_overrides, decl.enforcement, check);
      tally.rows = found->findings.size();
      tally.total = found->judged;
      tally.property_check = true;
      for (const std::string& property : names) tally.by_property[property];
      for (const PropertyFinding& finding : found->findings) {
        if (partition == AuditPartition::DomainClass)
          if (auto ok = count_blamed(*ex.graph, finding.source, tally.by_class); !ok) return ok;
        for (const std::string& property : finding.failed) ++tally.by_property[property];
      }
      emit(tally, partition, out);
    }
  }
  return {};
}

// Reports nodes whose type isn't a declared class. With 8 nodes of a declared type and 2 of an
// undeclared one, the total is 10, the violations 2 and the percentage 20.0.
void closed_labels_rows(const dir_graph::DirGraph& graph, const OntologyStore& store, AuditPartition partition,
                        std::vector<OntologyAuditRow>& out) {
  CheckTally tally;
  tally.rule = "closed_labels";
  tally.entity_kind = "node";
  tally.severity = store.enforcement;
  for (const auto& [type, count] : storage::type_node_counts(graph_type_indices(graph))) {
    tally.total += count;
    // The type's nodes are already in the total at this point. Skipping zero counts keeps types
    // without nodes from getting an empty record in the class partition.
    if (count == 0 || store.classes.contains(type)) continue;
    tally.rows += count;
    tally.by_class[std::string(type)] += count;
  }
  emit(tally, partition, out);
}

// The row of one record, each column only when yielded.
executor::ResultRow audit_row(const OntologyAuditRow& record, const std::vector<YieldItem>& items) {
  executor::ResultRow row;
  const auto put = [&](std::string_view column, Value value) {
    if (const auto name = executor::yield_output_name(items, column)) row.bind_value(*name, std::move(value));
  };
  // A yielded partition column that doesn't apply to the record is bound to null, not left out of
  // the row.
  const auto optional_text = [](const std::optional<std::string>& text) {
    return text ? Value::string(*text) : Value::null();
  };
  put("entity_kind", Value::string(record.entity_kind));
  put("rule", Value::string(record.rule));
  put("severity", Value::string(std::string(ontology::enforcement_name(record.severity))));
  put("violations", Value::int64(static_cast<std::int64_t>(record.violations)));
  put("exempted", Value::int64(static_cast<std::int64_t>(record.exempted)));
  put("total", Value::int64(static_cast<std::int64_t>(record.total)));
  put("pct", Value::float64(record.pct));
  put("domain_class", optional_text(record.domain_class));
  put("property", optional_text(record.property));
  return row;
}

}  // namespace

// Rounds to one decimal by scaling to tenths of a percent first: 1 of 3 gives 333.3, rounds to 333
// and returns 33.3. A small share can therefore read 0.0 despite violations, as 1 of 10000 does.
// An empty population returns 0.0 instead of dividing by zero.
double audit_percentage(std::uint64_t violations, std::uint64_t total) {
  if (total == 0) return 0.0;
  return std::round(static_cast<double>(violations) / static_cast<double>(total) * 100.0 * 10.0) / 10.0;
}

executor::Outcome<std::vector<OntologyAuditRow>> ontology_node_audit(const executor::CypherExecutor& ex,
                                                                     AuditPartition partition) {
  const OntologyStore* store = declared_ontology(ex);
  if (store == nullptr)
    return executor::fail("ontology_audit: no ontology declared \u2014 declare one with CALL db.ontology.declare({...})");
  std::vector<OntologyAuditRow> out;
  if (auto ok = relationship_tallies(ex, *store, partition, out); !ok) return executor::fail(std::move(ok.error()));
  if (auto ok = class_tallies(ex, *store, partition, out); !ok) return executor::fail(std::move(ok.error()));
  if (store->closed_labels) closed_labels_rows(*ex.graph, *store, partition, out);
  return out;
}

ProcedureRows ontology_audit_rows(const executor::CypherExecutor& ex, const ProcedureArgs& args,
                                  const std::vector<YieldItem>& items) {
  // A map argument has no order of its own; the smallest unknown key is named, so the answer is stable.
  std::optional<std::string> unknown;
  for (const auto& [key, value] : args)
    if (key != "by" && (!unknown || key < *unknown)) unknown = key;
  if (unknown)
    return executor::fail("CALL ontology_audit(): unknown parameter '" + *unknown +
                          "'. The only accepted parameter is {by: 'domain_class' | 'property'}.");
  AuditPartition partition = AuditPartition::None;
  if (const Value* by = argument(args, "by")) {
    // Guards the `as_string` calls below: a value of another kind goes straight to the error
    // branch, where it is rendered as display text.
    const bool text = by->is(datatypes::ValueKind::String);
    if (text && by->as_string() == "domain_class") {
      partition = AuditPartition::DomainClass;
    } else if (text && by->as_string() == "property") {
      partition = AuditPartition::Property;
    } else {
      return executor::fail("CALL ontology_audit(): invalid 'by' value '" +
                            (text ? by->as_string() : datatypes::value_display(*by)) +
                            "'. Valid values: domain_class, property.");
    }
  }
  auto records = ontology_node_audit(ex, partition);
  if (!records) return executor::fail(std::move(records.error()));
  std::vector<executor::ResultRow> rows;
  rows.reserve(records->size());
  for (const OntologyAuditRow& record : *records) rows.push_back(audit_row(record, items));
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures::rules
