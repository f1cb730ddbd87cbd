/*
 * Judges a batch of relationships against the graph's relationship constraints and its ontology,
 * using the values each edge would end up holding. The batch check first settles which properties
 * matter, then looks at endpoint types, at each row's values and last at the number of
 * relationships per source. A constraint breach refuses the batch at once, while ontology findings
 * gather in one shared object that is passed through the steps. When that object holds a violation
 * the batch is refused; otherwise its findings come back as messages.
 */
#include "graph/dir_graph/connection_batch_gate.hpp"

#include <absl/hash/hash.h>

#include <algorithm>

#include "datatypes/value_hash.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/relationship_constraints.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/ontology/declared_type_match.hpp"
#include "graph/storage/backend_reads.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;
using ontology::Enforcement;
using ontology::OntologyViolation;
using Values = std::vector<std::optional<Value>>;

// The detail continues a sentence already begun: for relationship OWNS, a detail of "requires
// property 'since'" gives "relationship 'OWNS' requires property 'since'".
OntologyViolation property_finding(std::string rule, const std::string& relationship, Enforcement severity,
                                   const std::string& property, std::string detail) {
  OntologyViolation finding =
      ontology::ontology_violation_line(std::move(rule), relationship, severity,
                                        "relationship '" + relationship + "' " + std::move(detail));
  finding.property = property;
  return finding;
}

// Falls back to one shared empty store, so callers can hold a reference whether or not the graph
// has an ontology. Otherwise the reference points into the graph's own declarations and lasts no
// longer than they do.
const ontology::OntologyStore& declared(const DirGraph& graph) {
  static const ontology::OntologyStore kNothing = ontology::OntologyStore::empty_store();
  return DirGraphBuilder::ontology_declarations(graph).ontology ? *DirGraphBuilder::ontology_declarations(graph).ontology : kNothing;
}

// The batch's source type when it names one, else the type of the source node when it is known and live,
// else empty.
std::string_view edge_source_type(const DirGraph& graph, const ConnectionBatch& batch,
                                  std::optional<std::uint32_t> source_node) {
  if (batch.source_type) return *batch.source_type;
  if (!source_node) return {};
  const auto key = node_type_key(graph_backend(graph), *source_node);
  return key ? graph_interner(graph).resolve(*key) : std::string_view{};
}

// Collects the names that the later checks will look up. Row values are read for these names
// alone, so a check that needs a property must have it added here, or the property will look
// absent.
std::vector<std::string> gated_properties(const DirGraph& graph, const ConnectionBatch& batch, bool has_constraints,
                                          const EdgeGatePlan* plan) {
  std::vector<std::string> gated;
  if (has_constraints) {
    for (const auto& [type, property] : graph_catalogue(graph).rel_not_null_constraints_of_type(batch.connection_type)) {
      // Stopping at the first pair of another type relies on the pairs of one type standing
      // together, as they do in a set ordered by type and then property.
      if (type != batch.connection_type) break;
      gated.push_back(property);
    }
    if (const auto it = DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints.find(batch.connection_type);
        it != DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints.end()) {
      for (const auto& [property, type] : it->second) gated.push_back(property);
    }
  }
  if (plan != nullptr) {
    for (const auto& [check, severity] : plan->property_checks) {
      // Any check not named required_properties is taken as the property type check;
      // ontology_relationship_property_checks branches the same way, and the two must stay in
      // step.
      if (check == "required_properties") {
        gated.insert(gated.end(), plan->required_properties.begin(), plan->required_properties.end());
      } else {
        for (const auto& [property, type] : plan->relationship.property_types) gated.push_back(property);
      }
    }
  }
  // The write gate finds a property's position by binary search, so the list has to leave here in
  // ascending order. One property may be named by several constraints and checks, hence the
  // removal of repeats.
  return ontology::distinct_names(std::move(gated));
}

// The pair is source then target, and the order counts: an edge from 1 to 2 is a different key
// from one from 2 to 1.
struct PairHash {
  std::size_t operator()(const std::pair<std::uint32_t, std::uint32_t>& p) const noexcept {
    return absl::HashOf(p.first, p.second);
  }
};

// Endpoints of a row that did not resolve. With no node index for at least one end, the ids
// themselves have to identify the edge.
struct ValuePair {
  Value source;
  Value target;
  bool operator==(const ValuePair& other) const noexcept { return source == other.source && target == other.target; }
};

// Values that compare equal must hash equal here, or a repeated pair of ids would not be
// recognised as the same edge.
struct ValuePairHash {
  std::size_t operator()(const ValuePair& p) const {
    return absl::HashOf(datatypes::value_hash_sip(p.source), datatypes::value_hash_sip(p.target));
  }
};

}  // namespace

// Gives at most two findings and records none of them, because the caller knows how many rows each
// one stands for. The two ends are judged independently, so a single pair of types can fail both.
std::vector<std::pair<Enforcement, OntologyViolation>> ontology_domain_range_check(
    const EdgeGatePlan& plan, const ontology::OntologyStore& store, const std::string& connection_type,
    std::string_view source_type, std::string_view target_type) {
  std::vector<std::pair<Enforcement, OntologyViolation>> findings;
  const auto check = [&](std::uint8_t severity, const std::optional<std::string>& declared_class, const char* rule,
                         const char* end, std::string_view type) {
    // An end passes when its check is off, when no class is declared for it or when the type falls
    // under the declared class. The cast below is reached only after kCheckOff has been ruled out.
    if (severity == kCheckOff || !declared_class || store.is_a(type, *declared_class)) return;
    const auto s = static_cast<Enforcement>(severity);
    findings.emplace_back(s, ontology::ontology_violation_line(
                                 rule, connection_type, s,
                                 "relationship '" + connection_type + "' has a " + end + " of type '" +
                                     std::string(type) + "', outside the declared " + rule + " '" + *declared_class +
                                     "'"));
  };
  check(plan.domain_severity, plan.relationship.domain, "domain", "source", source_type);
  check(plan.range_severity, plan.relationship.range, "range", "target", target_type);
  return findings;
}

// The count is the total the source would hold after the batch, not the number being added. With a
// maximum of 3, a count of 3 passes and a count of 4 is recorded.
void ontology_cardinality_gate(const EdgeGatePlan& plan, const ontology::OntologyStore& store,
                               const std::string& connection_type, std::string_view source_type, std::uint64_t count,
                               ontology::OntologyFindings& findings) {
  if (!plan.cardinality || count <= plan.cardinality->max) return;
  // The maximum binds only sources that fall under the class it was declared for; other source
  // types may exceed it.
  if (!store.is_a(source_type, plan.cardinality->domain)) return;
  findings.record(plan.cardinality->severity,
                  ontology::ontology_violation_line(
                      "cardinality", connection_type, plan.cardinality->severity,
                      "a '" + std::string(source_type) + "' node would hold " + std::to_string(count) + " '" +
                          connection_type + "' relationships, above the declared maximum of " +
                          std::to_string(plan.cardinality->max)),
                  1);
}

// Reads values through a callback, so it does not depend on how the caller stores them. A null
// pointer and a Null value both count as missing.
void ontology_relationship_property_checks(const EdgeGatePlan& plan, const std::string& relationship,
                                           absl::FunctionRef<bool(std::string_view)> exempt,
                                           absl::FunctionRef<const Value*(const std::string&)> value_of,
                                           ontology::OntologyFindings& findings) {
  for (const auto& [check, severity] : plan.property_checks) {
    if (exempt(check)) continue;
    if (check == "required_properties") {
      for (const std::string& property : plan.required_properties) {
        const Value* value = value_of(property);
        if (value == nullptr || value->is_null()) {
          findings.record(severity, property_finding("required_property", relationship, severity, property,
                                                     "requires property '" + property + "'"), 1);
          // Only a finding that sets the violation ends the checks; after any other, the remaining
          // properties are still examined, so one edge can record several findings.
          if (findings.violation) return;
        }
      }
    } else {
      for (const auto& [property, type] : plan.relationship.property_types) {
        const Value* value = value_of(property);
        // A missing value passes the type check, since presence is the concern of
        // required_properties alone.
        if (value != nullptr && !value->is_null() && !ontology::value_matches_declared_type(value->kind(), type)) {
          findings.record(severity, property_finding("property_type", relationship, severity, property,
                                                     "property '" + property + "' must be of type '" + type + "'"),
                          1);
          if (findings.violation) return;
        }
      }
    }
  }
}

// Judges one edge, answering the refusal text or nothing. Each entry of values belongs to the name
// at the same position in gated, so the two lists must have equal length. Constraints come before
// the ontology, so an edge that breaks both is refused for the constraint.
std::optional<std::string> relationship_write_gate(ontology::OntologyFindings& findings, const ConnectionBatch& batch,
                                                   DirGraph& graph, const EdgeGatePlan* plan,
                                                   const std::vector<std::string>& gated, const Values& values,
                                                   std::optional<std::uint32_t> source_node) {
  const std::string& relationship = batch.connection_type;
  for (std::size_t i = 0; i < gated.size(); ++i) {
    const std::optional<Value>& value = values[i];
    // Null cells were collected as absent values, so a row that supplies Null for such a property
    // is refused like one that leaves it out.
    if (!value && graph_catalogue(graph).has_rel_not_null_constraint(relationship, gated[i])) {
      return schema::record_constraint_violation(DirGraphBuilder::session(graph).constraint_violations,
                                                 rel_not_null_violation(relationship, gated[i]));
    }
    if (value) {
      const auto type = schema::property_type_constraint_for(
          DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints, relationship, gated[i]);
      if (type) {
        if (auto violation = property_type_violation(*type, relationship, gated[i], value->kind())) {
          return schema::record_constraint_violation(DirGraphBuilder::session(graph).constraint_violations,
                                                     std::move(*violation));
        }
      }
    }
  }
  if (plan != nullptr) {
    // Answers null for a property that is not gated, and otherwise its slot, which may itself be
    // empty. The callback passed to the ontology checks below turns both cases into a null
    // pointer.
    const auto value_of = [&](const std::string& property) -> const std::optional<Value>* {
      const auto at = std::lower_bound(gated.begin(), gated.end(), property);
      return at != gated.end() && *at == property ? &values[static_cast<std::size_t>(at - gated.begin())] : nullptr;
    };
    // The source type is only needed to test exemptions, so it is looked up for the first rule that has some.
    std::optional<std::string_view> source_type;
    const auto exempt = [&](std::string_view check) {
      if (!plan->relationship.exempt.contains(check)) return false;
      if (!source_type) source_type = edge_source_type(graph, batch, source_node);
      return ontology::source_exempt(declared(graph), plan->relationship, check, *source_type);
    };
    ontology_relationship_property_checks(*plan, relationship, exempt, [&](const std::string& property) -> const Value* {
      const auto* value = value_of(property);
      return value != nullptr && *value ? &**value : nullptr;
    }, findings);
  }
  // The violation may predate this edge: one left by the domain and range check is turned into a
  // refusal by the first edge that gets past its constraints. Resetting the field keeps a
  // moved-from violation out of the findings.
  if (findings.violation) {
    OntologyViolation violation = std::move(*findings.violation);
    findings.violation.reset();
    return schema::record_violation(DirGraphBuilder::session(graph).constraint_violations, std::move(violation));
  }
  return std::nullopt;
}

// Answers the messages of the findings that did not refuse the batch, or the text of the refusal.
// It writes no edges; what it records are violations in the graph's session.
std::expected<std::vector<std::string>, std::string> check_connection_batch(DirGraph& graph,
                                                                           const ConnectionBatch& batch) {
  // The two emptiness tests come first, so a graph without these constraints skips the catalogue
  // lookup.
  const bool has_constraints = (!DirGraphBuilder::catalog(graph).rel_ddl_not_null_constraints.empty() ||
                                !DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints.empty()) &&
                               graph_catalogue(graph).connection_type_has_write_constraints(batch.connection_type);
  std::optional<EdgeGatePlan> plan;
  if (DirGraphBuilder::ontology_state(graph).ontology_edge_gate_on && DirGraphBuilder::ontology_declarations(graph).ontology) {
    plan =
        ontology_edge_gate_plan(DirGraphBuilder::ontology_declarations(graph).ontology->relationships, batch.connection_type);
  }
  // With neither constraints nor a plan, the batch passes before any of its rows is read.
  if (!has_constraints && !plan) return std::vector<std::string>{};

  const EdgeGatePlan* plan_ptr = plan ? &*plan : nullptr;
  const ontology::OntologyStore& store = declared(graph);
  const storage::GraphBackend& backend = graph_backend(graph);
  const std::vector<std::string> gated = gated_properties(graph, batch, has_constraints, plan_ptr);
  ontology::OntologyFindings findings;
  // A type with valid-time declarations is judged as one edge per row even when the batch asks for
  // merging, so the mode must not be read from the batch's field directly.
  const EdgeWriteMode mode = batch.effective_write_mode();

  // Domain and range: once per batch, or once per distinct pair of endpoint types.
  if (plan && (plan->domain_severity != kCheckOff || plan->range_severity != kCheckOff)) {
    const std::uint64_t rows = batch.resolved_rows.size() + batch.unresolved_rows.size();
    // One check covers the whole batch when it names its source type, and the finding is weighted
    // by all rows, unresolved ones included. An empty batch yields no finding.
    if (batch.source_type && rows > 0) {
      for (auto& [severity, finding] :
           ontology_domain_range_check(*plan, store, batch.connection_type, *batch.source_type, batch.target_type)) {
        findings.record(severity, std::move(finding), rows);
      }
    } else if (!batch.source_type) {
      // The vector keeps pairs in the order first met and the map gives each pair's place in it,
      // so findings follow row order and not hash order. Rows of types (A,B), (A,C), (A,B) become
      // two checks, weighted 2 and 1.
      std::vector<std::pair<std::pair<InternedKey, InternedKey>, std::uint64_t>> pairs;
      hashing::FlatHashMap<std::pair<InternedKey, InternedKey>, std::size_t> at;
      for (const ResolvedRow& row : batch.resolved_rows) {
        const auto source = node_type_key(backend, row.source);
        const auto target = node_type_key(backend, row.target);
        if (!source || !target) continue;
        const auto [it, inserted] = at.try_emplace(std::pair{*source, *target}, pairs.size());
        if (inserted) pairs.push_back({{*source, *target}, 0});
        ++pairs[it->second].second;
      }
      for (const auto& [types, count] : pairs) {
        for (auto& [severity, finding] : ontology_domain_range_check(*plan, store, batch.connection_type,
                                                                     graph_interner(graph).resolve(types.first),
                                                                     graph_interner(graph).resolve(types.second))) {
          findings.record(severity, std::move(finding), count);
        }
      }
    }
  }

  // Per-edge property checks on the values each edge will hold.
  if (!gated.empty() || has_constraints) {
    std::vector<std::optional<std::size_t>> columns;
    columns.reserve(gated.size());
    for (const std::string& property : gated) {
      // A gated property without a column in the batch reads as absent in every row; when merging,
      // the existing edge may still supply it. The columns follow the order of gated, so one
      // position means the same property in the columns, the values and the keys.
      const auto column = std::find_if(batch.property_columns.begin(), batch.property_columns.end(),
                                       [&](const PropertyColumn& c) { return c.name == property; });
      columns.push_back(column == batch.property_columns.end() ? std::nullopt : std::optional(column->column));
    }
    const auto gate = [&](const Values& values, std::optional<std::uint32_t> source_node) {
      return relationship_write_gate(findings, batch, graph, plan_ptr, gated, values, source_node);
    };
    const auto row_values = [&](std::uint64_t row) { return collect_values_with_getter(*batch.cells, row, columns); };

    if (mode == EdgeWriteMode::EdgePerRow) {
      // Each row is judged on its own values: one list serves every row.
      Values values;
      for (const ResolvedRow& row : batch.resolved_rows) {
        collect_row_values(*batch.cells, row.row, columns, values);
        if (auto refusal = gate(values, row.source)) return std::unexpected(std::move(*refusal));
      }
      for (const UnresolvedRow& row : batch.unresolved_rows) {
        collect_row_values(*batch.cells, row.row, columns, values);
        // No source node is passed, so unless the batch names a source type, exemptions are tested
        // against an empty type name.
        if (auto refusal = gate(values, std::nullopt)) return std::unexpected(std::move(*refusal));
      }
    } else {
      const InternedKey type_key = InternedKey::from_name(batch.connection_type);
      std::vector<InternedKey> keys;
      for (const std::string& property : gated) keys.push_back(InternedKey::from_name(property));
      hashing::FlatHashMap<std::pair<std::uint32_t, std::uint32_t>, Values, PairHash> existing;
      hashing::FlatHashSet<std::uint32_t> sources;
      for (const ResolvedRow& row : batch.resolved_rows) {
        // Each source's outgoing edges are scanned once, however many rows start there, and edges
        // of the type are kept whatever their target.
        if (!sources.insert(row.source).second) continue;
        auto edges = storage::storage_outgoing_edges(backend, row.source);
        while (const auto edge = edges.next()) {
          if (edge->connection_type != type_key) continue;
          Values current;
          current.reserve(keys.size());
          for (const InternedKey key : keys) {
            const Value* value = storage::edge_record_property(*edge->record, key);
            current.push_back(value ? std::optional(*value) : std::nullopt);
          }
          // If two nodes are already joined by parallel edges of this type, the one met last
          // supplies the current values.
          existing.insert_or_assign(std::pair{row.source, edge->target}, std::move(current));
        }
      }
      hashing::FlatHashMap<std::pair<std::uint32_t, std::uint32_t>, Values, PairHash> pending;
      for (const ResolvedRow& row : batch.resolved_rows) {
        const std::pair endpoints{row.source, row.target};
        const Values* current = nullptr;
        // Earlier rows of the batch take precedence over the stored edge, since a later row
        // applies to what they left. Under Sum, with a stored 1 and rows of 2 and 3, the first row
        // is judged at 3 and the second at 6.
        if (const auto it = pending.find(endpoints); it != pending.end()) {
          current = &it->second;
        } else if (const auto found = existing.find(endpoints); found != existing.end()) {
          current = &found->second;
        }
        auto merged = merge_row_values(batch.conflict_mode, row_values(row.row), current ? *current : Values{},
                                       current != nullptr);
        if (!merged) {
          // The overflow position indexes gated because the merged values were collected in that
          // order.
          return std::unexpected(sum_overflow_message(row.row, gated[merged.error().position], merged.error()));
        }
        if (auto refusal = gate(*merged, row.source)) return std::unexpected(std::move(*refusal));
        // The values may be moved away only now, after the gate has judged them.
        pending.insert_or_assign(endpoints, std::move(*merged));
      }
      // An edge with an unknown endpoint cannot be stored yet, so these rows merge only with
      // earlier unresolved rows that carry the same pair of ids.
      hashing::FlatHashMap<ValuePair, Values, ValuePairHash> pending_ids;
      for (const UnresolvedRow& row : batch.unresolved_rows) {
        const ValuePair ids{row.source_id, row.target_id};
        const auto it = pending_ids.find(ids);
        auto merged = merge_row_values(batch.conflict_mode, row_values(row.row),
                                       it != pending_ids.end() ? it->second : Values{}, it != pending_ids.end());
        if (!merged) {
          return std::unexpected(sum_overflow_message(row.row, gated[merged.error().position], merged.error()));
        }
        if (auto refusal = gate(*merged, std::nullopt)) return std::unexpected(std::move(*refusal));
        pending_ids.insert_or_assign(ids, std::move(*merged));
      }
    }
  }

  // Cardinality maximum: existing edges plus the new ones, per source node.
  if (plan && plan->cardinality) {
    const InternedKey type_key = InternedKey::from_name(batch.connection_type);
    hashing::FlatHashMap<std::uint32_t, std::vector<std::uint32_t>> targets_by_source;
    // Grouping first lets the maximum be tested against everything the batch adds to a source, not
    // one row at a time.
    for (const ResolvedRow& row : batch.resolved_rows) targets_by_source[row.source].push_back(row.target);
    for (auto& [source, targets] : targets_by_source) {
      const auto source_type = node_type_key(backend, source);
      if (!source_type) continue;
      hashing::FlatHashSet<std::uint32_t> linked;
      std::uint64_t existing_count = 0;
      auto edges = storage::storage_outgoing_edges(backend, source);
      while (const auto edge = edges.next()) {
        if (edge->connection_type != type_key) continue;
        // Parallel edges each add to the count, while the linked set holds a target once.
        ++existing_count;
        linked.insert(edge->target);
      }
      std::uint64_t fresh = targets.size();
      // When merging, only a target that is neither linked nor repeated makes a new edge. With
      // edges to 5 and 6 and rows to 6, 7 and 7, merging adds 1 for a count of 3, whereas one edge
      // per row adds 3 for a count of 5.
      if (mode == EdgeWriteMode::MergeByEndpoints) {
        hashing::FlatHashSet<std::uint32_t> distinct;
        for (const std::uint32_t target : targets) {
          if (!linked.contains(target)) distinct.insert(target);
        }
        fresh = distinct.size();
      }
      // A source that gains no edge is not judged, so a node already above the maximum does not
      // block a batch that merely updates its edges.
      if (fresh == 0) continue;
      ontology_cardinality_gate(*plan, store, batch.connection_type, graph_interner(graph).resolve(*source_type),
                                existing_count + fresh, findings);
      if (findings.violation) break;
    }
    // Unresolved rows are counted only when the batch names its source type, as there is otherwise
    // no type to hold against the maximum's domain.
    if (!findings.violation && batch.source_type) {
      std::vector<std::pair<Value, std::vector<Value>>> by_source;
      hashing::FlatHashMap<Value, std::size_t, datatypes::ValueHashSip> at;
      for (const UnresolvedRow& row : batch.unresolved_rows) {
        // The map gives a source id's place in the vector, so sources are judged in the order
        // first met and the first one over the limit is predictable.
        const auto [it, inserted] = at.try_emplace(row.source_id, by_source.size());
        if (inserted) by_source.push_back({row.source_id, {}});
        by_source[it->second].second.push_back(row.target_id);
      }
      for (auto& [source_id, targets] : by_source) {
        std::uint64_t count = targets.size();
        if (mode == EdgeWriteMode::MergeByEndpoints) {
          // Repeated target ids would merge into one edge, so they count once in this mode.
          const hashing::FlatHashSet<Value, datatypes::ValueHashSip> distinct(targets.begin(), targets.end());
          count = distinct.size();
        }
        ontology_cardinality_gate(*plan, store, batch.connection_type, *batch.source_type, count, findings);
        if (findings.violation) break;
      }
    }
  }

  // Catches violations that no row's gate turned into a refusal: those of the cardinality step,
  // and those of the domain and range check when there was no property to judge.
  if (findings.violation) {
    OntologyViolation violation = std::move(*findings.violation);
    findings.violation.reset();
    return std::unexpected(
        schema::record_violation(DirGraphBuilder::session(graph).constraint_violations, std::move(violation)));
  }
  return ontology::ontology_violation_message(findings);
}

}  // namespace tessel::graph::dir_graph
