/*
 * Judges stored nodes and relationships against the declared ontology, and turns the finding that
 * blocks a change into a recorded violation. One path works on declared relationship rules: a
 * CheckContext flattens them into an index, then judges either the whole graph or the changes
 * gathered in the ontology state. The other path takes the nodes and relationships that one
 * statement queued and judges them against gate plans looked up once per type. Both paths write to
 * a shared OntologyFindings, whose violation member is the stop signal. The two enforcing entry
 * points move that violation out, record it in the session and return the result.
 */
#include "graph/dir_graph/ontology_change_checks.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/dir_graph/connection_batch_gate.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/ontology/declared_type_match.hpp"
#include "graph/ontology/node_gate_plan.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

using ontology::Enforcement;
using storage::InternedKey;

// One declared relationship reduced to what the checks need. An empty severity means that check is
// not made, so callers test the optional before doing any graph work.
struct RelationshipRule {
  std::string name;
  std::optional<std::string> domain;
  std::optional<std::string> inverse;
  // Read only when the inverse name is set, so the default is not itself a verdict.
  Enforcement inverse_severity = Enforcement::Advisory;
  std::uint64_t min = 0;
  std::optional<Enforcement> min_severity;
  std::optional<Enforcement> required_severity;
  std::optional<Enforcement> symmetric_severity;
  std::optional<Enforcement> transitive_severity;
};

// Rules by their own type, and backwards from an inverse's name to the rules naming it. If A
// declares inverse B, by_inverse[B] holds A, so the loss of a B relationship leads to the A
// relationships that relied on it.
struct RuleIndex {
  hashing::FlatHashMap<InternedKey, RelationshipRule> by_type;
  hashing::FlatHashMap<InternedKey, std::vector<InternedKey>> by_inverse;
};

// Flattens each declaration's list of deferred checks into one rule. A declaration without such
// checks gets no entry, so an empty by_type means there is nothing to judge.
RuleIndex relationship_rules_by_type(const ontology::OntologyStore& store) {
  RuleIndex index;
  for (const auto& [name, decl] : store.relationships) {
    const std::vector<ontology::DeferredCheck> checks = ontology::relationship_decl_checks(decl);
    if (checks.empty()) continue;
    RelationshipRule rule;
    rule.name = name;
    rule.domain = decl.domain;
    for (const ontology::DeferredCheck& check : checks) {
      if (check.name == "required") rule.required_severity = check.severity;
      if (check.name == "cardinality") {
        rule.min_severity = check.severity;
        // A cardinality without a minimum becomes 0, and since the count is unsigned, n < 0 cannot
        // hold and no finding follows.
        rule.min = decl.cardinality->min.value_or(0);
      }
      if (check.name == "inverse") {
        rule.inverse = decl.inverse_name;
        rule.inverse_severity = check.severity;
      }
      if (check.name == "symmetric") rule.symmetric_severity = check.severity;
      if (check.name == "transitive") rule.transitive_severity = check.severity;
    }
    const InternedKey key = InternedKey::from_name(name);
    // Must come before the insert below, which moves the rule and its inverse name away.
    if (rule.inverse) index.by_inverse[InternedKey::from_name(*rule.inverse)].push_back(key);
    index.by_type.insert_or_assign(key, std::move(rule));
  }
  return index;
}

// Part of the key in judged_pairs_, so that the same type and node pair can be judged once under
// each kind of check.
enum class PairCheck : std::uint8_t { Inverse, Symmetric, Transitive };

// Judges single nodes and node pairs while remembering what it has already judged, so callers may
// offer the same node or pair repeatedly and get at most one finding per check. It reads the graph
// as it stands and holds references only, so the graph, the store and the findings must outlive
// it, and the graph should not change while it is in use.
class CheckContext {
 public:
  CheckContext(const DirGraph& graph, const ontology::OntologyStore& store, ontology::OntologyFindings& findings)
      : graph_(graph), store_(store), findings_(findings), rules_(relationship_rules_by_type(store)) {}

  const RuleIndex& rules() const { return rules_; }
  // True once a blocking violation is held, including one that was in the findings before this
  // context was made.
  bool refused() const { return findings_.violation.has_value(); }

  // Walks the relationships from one node to the other until one has the type; direction matters,
  // so has_edge(a, b, t) says nothing about b to a.
  bool has_edge(NodeIndex from, NodeIndex to, InternedKey type) const {
    auto edges = storage::storage_edges_connecting(graph_backend(graph_), from, to);
    while (const auto edge = edges.next()) {
      if (edge->connection_type == type) return true;
    }
    return false;
  }

  // The far ends of the node's relationships of one type. Parallel relationships yield the same
  // peer several times, so the size is a count of relationships, not of distinct neighbours.
  std::vector<NodeIndex> peers(NodeIndex node, InternedKey type, storage::Direction direction) const {
    std::vector<NodeIndex> out;
    auto edges = storage::storage_node_edges(graph_backend(graph_), node, direction);
    while (const auto edge = edges.next()) {
      if (edge->connection_type == type) out.push_back(edge->peer(direction));
    }
    return out;
  }

  // For messages only: a node without a type, or a type key the interner cannot resolve, reads as
  // a question mark instead of failing.
  std::string type_name(NodeIndex node) const {
    const auto key = node_type_key(graph_backend(graph_), node);
    if (!key) return "?";
    return std::string(graph_interner(graph_).try_resolve(*key).value_or("?"));
  }

  // Judges one node as a source of one relationship type. Callers pair nodes with types freely,
  // and the early returns drop the pairs the rule does not cover.
  void required_outgoing(InternedKey type, NodeIndex node) {
    const auto it = rules_.by_type.find(type);
    if (it == rules_.by_type.end()) return;
    const RelationshipRule& rule = it->second;
    if (!rule.required_severity && !rule.min_severity) return;
    // Marked before the remaining tests, so a node that turns out to be exempt is not examined
    // again either.
    if (!judged_nodes_.insert({type, node}).second) return;
    const auto key = node_type_key(graph_backend(graph_), node);
    // Without a domain there is no telling which nodes owe the relationship, so nothing is judged.
    if (!rule.domain || !key) return;
    const std::string node_type(graph_interner(graph_).try_resolve(*key).value_or("?"));
    // A subclass of the domain owes the relationship too; any other node type is skipped.
    if (!store_.is_a(node_type, *rule.domain)) return;
    const auto provisional =
        storage::storage_node_property(graph_backend(graph_), node, InternedKey::from_name("_provisional"));
    // Only a boolean true exempts the node; a missing property or a value of another kind leaves
    // it subject to the rule.
    if (provisional && provisional->is(datatypes::ValueKind::Boolean) && provisional->as_boolean()) return;
    const std::uint64_t n = peers(node, type, storage::Direction::Outgoing).size();
    // The two tests are independent. With a required check and a minimum of 2, a node with no such
    // relationship gets both findings, while a node with one gets only the minimum finding.
    if (n == 0 && rule.required_severity) {
      findings_.record(*rule.required_severity,
                       ontology::ontology_violation_line("required_relationship", rule.name, *rule.required_severity,
                                                         "a '" + node_type + "' node holds no outgoing '" + rule.name +
                                                             "' relationship, which the declaration requires"),
                       1);
    }
    if (rule.min_severity && n < rule.min) {
      findings_.record(*rule.min_severity,
                       ontology::ontology_violation_line(
                           "min_cardinality", rule.name, *rule.min_severity,
                           "a '" + node_type + "' node holds " + std::to_string(n) + " outgoing '" + rule.name +
                               "' relationships, below the declared minimum of " + std::to_string(rule.min)),
                       1);
    }
  }

  // Judges whether a relationship from a to b is answered by one of the declared inverse type from
  // b to a.
  void inverse(InternedKey type, NodeIndex a, NodeIndex b) {
    const auto it = rules_.by_type.find(type);
    if (it == rules_.by_type.end() || !it->second.inverse) return;
    const RelationshipRule& rule = it->second;
    if (!judged_pairs_.insert({PairCheck::Inverse, type, a, b}).second) return;
    // The forward relationship is tested first because a caller handling a removal passes a pair
    // that may hold no relationship of this type, and then nothing is owed.
    if (!has_edge(a, b, type) || has_edge(b, a, InternedKey::from_name(*rule.inverse))) return;
    findings_.record(rule.inverse_severity,
                     ontology::ontology_violation_line("inverse", rule.name, rule.inverse_severity,
                                                       "'" + rule.name + "' from a '" + type_name(a) + "' node to a '" +
                                                           type_name(b) + "' node has no inverse '" + *rule.inverse +
                                                           "' back"),
                     1);
  }

  // The symmetric counterpart of the inverse check: the answer from b to a must have the same
  // type. A self-loop satisfies it, since its forward and backward tests are the same.
  void reverse(InternedKey type, NodeIndex a, NodeIndex b) {
    const auto it = rules_.by_type.find(type);
    if (it == rules_.by_type.end() || !it->second.symmetric_severity) return;
    const RelationshipRule& rule = it->second;
    if (!judged_pairs_.insert({PairCheck::Symmetric, type, a, b}).second) return;
    if (!has_edge(a, b, type) || has_edge(b, a, type)) return;
    findings_.record(*rule.symmetric_severity,
                     ontology::ontology_violation_line("symmetric", rule.name, *rule.symmetric_severity,
                                                       "'" + rule.name + "' from a '" + type_name(a) + "' node to a '" +
                                                           type_name(b) + "' node has no reverse '" + rule.name +
                                                           "' back"),
                     1);
  }

  // Judges the path a to m to c, which calls for a direct relationship from a to c. The caller
  // must have established both legs; they are not tested here.
  void transitive(InternedKey type, NodeIndex a, NodeIndex m, NodeIndex c) {
    const auto it = rules_.by_type.find(type);
    if (it == rules_.by_type.end() || !it->second.transitive_severity) return;
    const RelationshipRule& rule = it->second;
    // A path back to its start, or one whose second leg is a loop on m, asks for no new
    // relationship.
    if (c == a || c == m) return;
    // The middle node is left out of the key: if a reaches c through both m1 and m2, the one
    // missing relationship is reported once, naming whichever middle came first.
    if (!judged_pairs_.insert({PairCheck::Transitive, type, a, c}).second) return;
    if (has_edge(a, c, type)) return;
    findings_.record(*rule.transitive_severity,
                     ontology::ontology_violation_line(
                         "transitive", rule.name, *rule.transitive_severity,
                         "'" + rule.name + "' runs from a '" + type_name(a) + "' node through a '" + type_name(m) +
                             "' node to a '" + type_name(c) + "' node, but the stored closure holds no direct '" +
                             rule.name + "' between the first and the last"),
                     1);
  }

  // Runs the pair checks for one stored relationship from a to b.
  void relationship(InternedKey type, NodeIndex a, NodeIndex b) {
    inverse(type, a, b);
    reverse(type, a, b);
    const auto it = rules_.by_type.find(type);
    if (it == rules_.by_type.end() || !it->second.transitive_severity) return;
    // The relationship can be either leg of a path: first a to b to c, then p to a to b. Both are
    // needed when only one leg is new. In a scan of all relationships each path turns up twice,
    // and judged_pairs_ drops the repeat.
    for (const NodeIndex c : peers(b, type, storage::Direction::Outgoing)) transitive(type, a, b, c);
    for (const NodeIndex p : peers(a, type, storage::Direction::Incoming)) transitive(type, p, a, b);
  }

 private:
  const DirGraph& graph_;
  const ontology::OntologyStore& store_;
  ontology::OntologyFindings& findings_;
  RuleIndex rules_;
  hashing::FlatHashSet<std::pair<InternedKey, NodeIndex>> judged_nodes_;
  hashing::FlatHashSet<std::tuple<PairCheck, InternedKey, NodeIndex, NodeIndex>> judged_pairs_;
};

// ---- the statement gate ----

using ontology::OntologyViolation;

// Takes its argument by value and sorts it, so that something queued several times in a statement
// is judged once, and in ascending index order.
template <typename Index>
std::vector<Index> sorted_distinct(std::vector<Index> queued) {
  std::sort(queued.begin(), queued.end());
  queued.erase(std::unique(queued.begin(), queued.end()), queued.end());
  return queued;
}

// The gate's refusal: the first error-level finding, kept as the graph's last violation.
std::optional<std::string> statement_gate_refusal(DirGraph& graph, ontology::OntologyFindings& findings) {
  // With no violation the statement passes; advisory findings alone do not refuse it.
  if (!findings.violation) return std::nullopt;
  OntologyViolation violation = std::move(*findings.violation);
  // A moved-from optional still holds a value, so it is reset explicitly; otherwise later tests of
  // the findings would see a violation already dealt with.
  findings.violation.reset();
  return schema::record_violation(DirGraphBuilder::session(graph).constraint_violations, std::move(violation));
}

// Judges each queued node once on its present properties, stopping at the first blocking
// violation.
void judge_nodes(const DirGraph& graph, const ontology::OntologyStore& store, std::vector<NodeIndex> queued,
                 ontology::OntologyFindings& findings) {
  hashing::FlatHashMap<InternedKey, ontology::NodeGatePlan> plans;
  for (const NodeIndex node : sorted_distinct(std::move(queued))) {
    if (findings.violation) return;
    const auto type_key = node_type_key(graph_backend(graph), node);
    if (!type_key) continue;
    const std::string_view type = graph_interner(graph).resolve(*type_key);
    // Plans depend only on the node type, so the store is consulted once per type, however many
    // nodes of it are queued.
    auto [at, fresh] = plans.try_emplace(*type_key);
    if (fresh) at->second = ontology::ontology_node_gate_plan(store, type);
    const ontology::NodeGatePlan& plan = at->second;
    // Runs ahead of the provisional test below, so a provisional node is still held to the closed
    // labels.
    ontology::ontology_closed_labels_violation(plan.closed_labels, type, findings);
    if (plan.checks.empty() || findings.violation || node_is_provisional(graph, node)) continue;
    for (const ontology::NodeGateCheck& check : plan.checks) {
      for (const std::string& property : check.properties) {
        const auto declared = check.declaration.property_types.find(property);
        // Empty when the declaration gives no type for this property.
        const std::string_view declared_type =
            declared == check.declaration.property_types.end() ? std::string_view() : declared->second;
        // The lookup goes by the alias-resolved name, while the key comes from the name as
        // declared.
        const auto value = ontology_node_property_value(graph, node, resolve_field_alias(graph, type, property),
                                                        InternedKey::from_name(property));
        if (!ontology_property_value_violates(value, check.required, declared_type)) continue;
        findings.record(check.severity, ontology::ontology_node_violation(check, type, property), 1);
        if (findings.violation) return;
      }
    }
  }
}

struct TripleHash {
  std::size_t operator()(const std::tuple<InternedKey, InternedKey, InternedKey>& t) const noexcept {
    return absl::HashOf(std::get<0>(t).value, std::get<1>(t).value, std::get<2>(t).value);
  }
};

// Judges each queued relationship on its ends and properties, then each distinct source on its
// cardinality.
void judge_relationships(const DirGraph& graph, const ontology::OntologyStore& store,
                         std::vector<std::uint32_t> queued, ontology::OntologyFindings& findings) {
  const storage::GraphBackend& backend = graph_backend(graph);
  hashing::FlatHashMap<InternedKey, std::optional<EdgeGatePlan>> plans;
  hashing::FlatHashMap<std::tuple<InternedKey, InternedKey, InternedKey>,
                      std::vector<std::pair<Enforcement, OntologyViolation>>, TripleHash>
      ends_judged;
  // Judged after every relationship of the statement, so that each source is judged on its final count.
  std::vector<std::pair<InternedKey, NodeIndex>> sources;
  for (const std::uint32_t index : sorted_distinct(std::move(queued))) {
    if (findings.violation) return;
    const auto endpoints = storage::storage_edge_endpoints(backend, index);
    const storage::EdgeRecord* record = storage::storage_edge_weight(backend, index);
    // An index that no longer leads to a stored relationship is skipped.
    if (!endpoints || record == nullptr) continue;
    const InternedKey type_key = record->connection_type;
    auto [at, fresh] = plans.try_emplace(type_key);
    // An empty plan is cached as well, so a type without one is looked up once and then passed
    // over.
    if (fresh) at->second = ontology_edge_gate_plan(store.relationships, graph_interner(graph).resolve(type_key));
    if (!at->second) continue;
    const EdgeGatePlan& plan = *at->second;
    if (plan.cardinality) sources.emplace_back(type_key, endpoints->first);
    const auto source_key = node_type_key(backend, endpoints->first);
    const auto target_key = node_type_key(backend, endpoints->second);
    if (!source_key || !target_key) continue;
    const std::string type(graph_interner(graph).resolve(type_key));
    const std::string_view source_type = graph_interner(graph).resolve(*source_key);
    if (plan.domain_severity != kCheckOff || plan.range_severity != kCheckOff) {
      // The verdict on the ends depends only on the three types, so it is worked out once per
      // triple but recorded for each relationship: five relationships with the same wrong ends
      // give one check and five records.
      auto [ends, first] = ends_judged.try_emplace({type_key, *source_key, *target_key});
      if (first) {
        ends->second =
            ontology_domain_range_check(plan, store, type, source_type, graph_interner(graph).resolve(*target_key));
      }
      for (const auto& [severity, finding] : ends->second) {
        findings.record(severity, finding, 1);
        if (findings.violation) return;
      }
    }
    ontology_relationship_property_checks(
        plan, type,
        [&](std::string_view check) { return ontology::source_exempt(store, plan.relationship, check, source_type); },
        [&](const std::string& property) -> const datatypes::Value* {
          // Hands back a pointer into the stored record, or null when the relationship lacks the
          // property.
          const InternedKey key = InternedKey::from_name(property);
          for (const auto& [name, value] : record->properties) {
            if (name == key) return &value;
          }
          return nullptr;
        },
        findings);
  }
  // Sorting puts equal pairs side by side for the removal below, so a source that gained three
  // relationships of a type is counted once.
  std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.value, a.second) < std::tie(b.first.value, b.second);
  });
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  for (const auto& [type_key, source] : sources) {
    if (findings.violation) return;
    const auto source_key = node_type_key(backend, source);
    if (!source_key) continue;
    // Counts all stored outgoing relationships of the type, including those from before the
    // statement.
    std::uint64_t count = 0;
    auto edges = storage::storage_outgoing_edges(backend, source);
    while (const auto edge = edges.next()) {
      if (edge->connection_type == type_key) ++count;
    }
    // The plan is sure to be present, since a source is added only after its type's plan was found
    // to have a cardinality.
    ontology_cardinality_gate(*plans.at(type_key), store, std::string(graph_interner(graph).resolve(type_key)),
                              graph_interner(graph).resolve(*source_key), count, findings);
  }
}

}  // namespace

// Judges everything stored. It does not stop at a blocking violation, so the findings cover the
// whole graph.
void judge_relationship_rules_over_data(const DirGraph& graph, const ontology::OntologyStore& store,
                                        ontology::OntologyFindings& findings) {
  CheckContext context(graph, store, findings);
  if (context.rules().by_type.empty()) return;
  std::vector<InternedKey> node_rules;
  std::vector<NodeIndex> nodes;
  for (const auto& [key, rule] : context.rules().by_type) {
    if (!rule.required_severity && !rule.min_severity) continue;
    node_rules.push_back(key);
    if (!rule.domain) continue;
    // A domain covers its descendants, so each class's nodes are gathered from the type index.
    // Overlapping domains can list a node twice; the context judges it once per rule.
    for (const std::string& cls : store.class_and_descendants(*rule.domain)) {
      const auto view = storage::disk::type_indices_get(graph_type_indices(graph), cls);
      if (!view) continue;
      auto members = storage::disk::type_indices_view_iter(*view);
      while (const auto node = members.next()) nodes.push_back(*node);
    }
  }
  // Pairs every gathered node with every node rule, leaving required_outgoing to drop nodes
  // outside a rule's domain.
  for (const NodeIndex node : nodes)
    for (const InternedKey type : node_rules) context.required_outgoing(type, node);
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (const auto edge = edges.next()) {
    const auto rule = context.rules().by_type.find(edge->connection_type);
    if (rule == context.rules().by_type.end()) continue;
    if (rule->second.inverse || rule->second.symmetric_severity || rule->second.transitive_severity)
      context.relationship(edge->connection_type, edge->source, edge->target);
  }
}

// Judges only what the gathered changes could have broken. Returns nothing when no violation is
// held, else the recorded violation.
std::optional<std::string> enforce_ontology_on_changes(DirGraph& graph, ontology::OntologyFindings& findings) {
  // Taken out and replaced by an empty set even when the checks are off, so changes do not carry
  // over to the next call.
  OntologyChanges changes = std::exchange(DirGraphBuilder::ontology_state(graph).ontology_changes, OntologyChanges{});
  if (DirGraphBuilder::ontology_state(graph).ontology_deferred_checks &&
      DirGraphBuilder::ontology_declarations(graph).ontology &&
      !(changes.added_nodes.empty() && changes.added_relationships.empty() && changes.removed_relationships.empty())) {
    CheckContext context(graph, *DirGraphBuilder::ontology_declarations(graph).ontology, findings);
    std::vector<InternedKey> node_rules;
    for (const auto& [key, rule] : context.rules().by_type) {
      if (rule.required_severity || rule.min_severity) node_rules.push_back(key);
    }
    for (const NodeIndex node : changes.added_nodes) {
      if (context.refused()) break;
      for (const InternedKey type : node_rules) context.required_outgoing(type, node);
    }
    for (const auto& removed : changes.removed_relationships) {
      if (context.refused()) break;
      // Comes before the parallel test below because the count fell in any case: with a minimum of
      // 2, dropping one of two parallel relationships leaves 1 and must be found.
      context.required_outgoing(removed.connection_type, removed.source);
      // A remaining parallel relationship of the same type still answers the pair checks.
      if (context.has_edge(removed.source, removed.target, removed.connection_type)) continue;
      if (const auto it = context.rules().by_inverse.find(removed.connection_type);
          it != context.rules().by_inverse.end()) {
        // The ends are swapped because the removed relationship was the answer: losing B from s to
        // t matters to a rule A with inverse B if A still runs from t to s.
        for (const InternedKey r : it->second) context.inverse(r, removed.target, removed.source);
      }
      context.reverse(removed.connection_type, removed.target, removed.source);
      const auto rule = context.rules().by_type.find(removed.connection_type);
      if (rule != context.rules().by_type.end() && rule->second.transitive_severity) {
        // The removed relationship may have been the direct one that a path requires. If s to x
        // and x to t remain after s to t is gone, the path is judged again.
        for (const NodeIndex x : context.peers(removed.source, removed.connection_type, storage::Direction::Outgoing)) {
          if (context.has_edge(x, removed.target, removed.connection_type)) {
            context.transitive(removed.connection_type, removed.source, x, removed.target);
          }
        }
      }
    }
    for (const std::uint32_t index : changes.added_relationships) {
      if (context.refused()) break;
      const auto endpoints = storage::storage_edge_endpoints(graph_backend(graph), index);
      const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), index);
      if (!endpoints || record == nullptr) continue;
      context.relationship(record->connection_type, endpoints->first, endpoints->second);
    }
  }
  // Outside the block above, so a violation already in the findings is returned even when no
  // change was judged.
  if (!findings.violation) return std::nullopt;
  ontology::OntologyViolation violation = std::move(*findings.violation);
  findings.violation.reset();
  return schema::record_violation(DirGraphBuilder::session(graph).constraint_violations, std::move(violation));
}

// Identity and title are read through the node view, other names through the property store by
// key. Empty when the node or value is absent.
std::optional<datatypes::Value> ontology_node_property_value(const DirGraph& graph, NodeIndex node,
                                                             std::string_view name, storage::InternedKey key) {
  if (name != "id" && name != "title") return storage::storage_node_property(graph_backend(graph), node, key);
  const auto view = storage::storage_node_view(graph_backend(graph), node);
  if (!view) return std::nullopt;
  const storage::PropertyRead read = name == "id" ? storage::node_view_id(*view) : storage::node_view_title(*view);
  const datatypes::Value* value = read.get();
  // Copied so that the result does not depend on the local read.
  return value != nullptr ? std::optional<datatypes::Value>(*value) : std::nullopt;
}

// A missing or null value fails the required check but passes the type check, so an optional
// property may be left out; a present value is tested against its declared type only in the type
// check.
bool ontology_property_value_violates(const std::optional<datatypes::Value>& value, bool required_check,
                                      std::string_view declared) {
  const bool missing = !value || value->is_null();
  return required_check ? missing : !missing && !ontology::value_matches_declared_type(value->kind(), declared);
}

// A null queue pointer, or a gate that is off, queues nothing.
void queue_node_for_ontology_gate(const DirGraph& graph, OntologyGateQueues* queues, NodeIndex node) {
  if (queues != nullptr && ontology_node_gate_on(graph)) queues->nodes.push_back(node);
}

void queue_relationship_for_ontology_gate(const DirGraph& graph, OntologyGateQueues* queues,
                                          std::uint32_t relationship) {
  if (queues != nullptr && ontology_edge_gate_on(graph)) queues->relationships.push_back(relationship);
}

bool node_is_provisional(const DirGraph& graph, NodeIndex node) {
  // The key is made once, on the first call, and reused.
  static const storage::InternedKey kProvisional = storage::InternedKey::from_name("_provisional");
  const auto value = storage::storage_node_property(graph_backend(graph), node, kProvisional);
  return value && value->is(datatypes::ValueKind::Boolean) && value->as_boolean();
}

// Judges nodes first and relationships only if no node was refused. A violation already held skips
// both, yet still refuses the statement. The queues are taken by value and used up.
std::optional<std::string> ontology_statement_gate(DirGraph& graph, OntologyGateQueues queues,
                                                   ontology::OntologyFindings& findings) {
  if (DirGraphBuilder::ontology_declarations(graph).ontology) {
    const ontology::OntologyStore& store = *DirGraphBuilder::ontology_declarations(graph).ontology;
    if (!findings.violation && !queues.nodes.empty()) judge_nodes(graph, store, std::move(queues.nodes), findings);
    if (!findings.violation && !queues.relationships.empty())
      judge_relationships(graph, store, std::move(queues.relationships), findings);
  }
  return statement_gate_refusal(graph, findings);
}


}  // namespace tessel::graph::dir_graph
