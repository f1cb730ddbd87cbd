/*
 * Turns the option map of an algorithm call into what the algorithms run on: checked keys, a node
 * scope, interned relationship types, run limits and, for the dependency frontier, the set of done
 * nodes. resolve_algorithm_scope has to run first, because it copies alternative spellings into
 * the keys that the later functions read and refuses unknown keys. Node predicates are parsed once
 * and then evaluated per candidate with the node bound to `n`. An absent node scope means the
 * whole graph, while an empty one means no nodes, and the guard on large graphs depends on that
 * difference.
 */
#include "graph/languages/cypher/procedures/algorithm_options.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "text/join.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// Appended to the keys of every algorithm procedure. Both spellings of an option are listed, so
// the copies made by alias_config_key pass the key check too.
constexpr std::array<std::string_view, 5> kCommonKeys{"node_type", "node_types", "relationship", "connection_types",
                                                      "timeout_ms"};
// `where` is listed per procedure rather than among the common keys: a procedure whose list lacks
// it refuses it as an unknown key.
constexpr std::array<std::string_view, 4> kPageRankKeys{"damping_factor", "max_iterations", "tolerance", "where"};
constexpr std::array<std::string_view, 2> kDegreeKeys{"normalized", "where"};
constexpr std::array<std::string_view, 3> kPathCentralityKeys{"normalized", "sample_size", "where"};
constexpr std::array<std::string_view, 3> kCommunityKeys{"resolution", "weight_property", "where"};
constexpr std::array<std::string_view, 2> kLabelPropagationKeys{"max_iterations", "where"};
constexpr std::array<std::string_view, 1> kReadySetKeys{"done"};

// `keys` only views one of the constant arrays above, which live as long as the program.
struct OwnKeys {
  std::string_view name;
  std::span<const std::string_view> keys;
};

// Aliases have rows of their own because the lookup compares whole names. An empty list still
// marks an algorithm procedure, one that takes just the common keys; a name without a row would
// skip every check in resolve_algorithm_scope.
constexpr std::array<OwnKeys, 24> kOwnKeys{{
    {"pagerank", kPageRankKeys},
    {"degree", kDegreeKeys},
    {"degree_centrality", kDegreeKeys},
    {"betweenness", kPathCentralityKeys},
    {"betweenness_centrality", kPathCentralityKeys},
    {"closeness", kPathCentralityKeys},
    {"closeness_centrality", kPathCentralityKeys},
    {"louvain", kCommunityKeys},
    {"louvain_communities", kCommunityKeys},
    {"leiden", kCommunityKeys},
    {"leiden_communities", kCommunityKeys},
    {"label_propagation", kLabelPropagationKeys},
    {"ready_set", kReadySetKeys},
    {"dependency_frontier", kReadySetKeys},
    {"connected_components", {}},
    {"weakly_connected_components", {}},
    {"k_core", {}},
    {"coreness", {}},
    {"clustering_coefficient", {}},
    {"local_clustering_coefficient", {}},
    {"triangle_count", {}},
    {"transitivity", {}},
    {"eccentricity", {}},
    {"diameter", {}},
}};

// Unscoped runs above this many nodes need the statement to have no deadline.
constexpr std::size_t kWholeGraphGuardNodes = 2'000'000;
// Keeps the cost of the deadline test small beside the evaluation of the predicate; a run can
// overshoot its deadline by up to this many evaluations.
constexpr std::uint64_t kCandidatesBetweenChecks = 65'536;

// Does nothing when `from` is absent or `to` is already given, so an explicit value is never
// overwritten. With both spellings present, each keeps its own value.
void alias_config_key(ProcedureArgs& args, std::string_view from, std::string_view to) {
  const Value* value = argument(args, from);
  if (value == nullptr || argument(args, to) != nullptr) return;
  // Copied before the insertion because `value` points into the map that is about to change.
  Value copy = *value;
  args.insert_or_assign(std::string(to), std::move(copy));
}

// A condition over `n`, bound from the option's text alone: a text that closes the condition and adds clauses
// is refused, never run as part of a statement built around it.
struct NodePredicate {
  // Owned here, so the parsed condition lives as long as the evaluations that use it.
  std::unique_ptr<Predicate> predicate;
};

// Parses without evaluating anything, so a malformed text is reported before a single node is
// visited.
executor::Outcome<NodePredicate> compile_node_predicate(const std::string& text) {
  auto parsed = parse_condition(text);
  if (!parsed) return executor::fail("invalid `where` predicate '" + text + "': " + parsed.error().message());
  return NodePredicate{std::make_unique<Predicate>(std::move(*parsed))};
}

// The text of a String option holding something besides white space, as written; none otherwise.
std::optional<std::string> predicate_text(const ProcedureArgs& args, std::string_view key) {
  const Value* value = argument(args, key);
  // A value of another kind counts as absent here, not as an error: for `where` this leaves the
  // scope to `node_type` alone, for `done` it leads to the refusal in ready_set_done_nodes.
  if (value == nullptr || !value->is(ValueKind::String)) return std::nullopt;
  const std::string& text = value->as_string();
  if (text.find_first_not_of(" \t\n\r\f\v") == std::string::npos) return std::nullopt;
  return text;
}

// Collects the indices up front, so that the candidates have the same form whether they come from
// here or from a type scan.
std::vector<storage::NodeIndex> live_nodes(const executor::CypherExecutor& ex) {
  std::vector<storage::NodeIndex> nodes;
  storage::NodeIndices live = storage::storage_node_indices(graph_backend(*ex.graph));
  while (const auto node = live.next()) nodes.push_back(*node);
  return nodes;
}

// The candidates for which the predicate holds with the candidate bound to `n`; the statement's deadline and
// cancel flag are tested before every 65,536th candidate.
executor::Outcome<algorithms::NodeSet> nodes_where(const executor::CypherExecutor& ex, const NodePredicate& predicate,
                                                   const std::vector<storage::NodeIndex>& candidates) {
  algorithms::NodeSet kept;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Holds for i = 0 as well, so even a short list is tested once before its first evaluation; an
    // empty list is not tested at all.
    if (i % kCandidatesBetweenChecks == 0) {
      if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    }
    // A fresh row per candidate: the predicate sees `n` and no other binding.
    executor::ResultRow row;
    row.bind_node("n", candidates[i]);
    auto truth = executor::expression::evaluate_predicate(ex, *predicate.predicate, row);
    // One failed evaluation ends the whole selection; the nodes kept so far are dropped.
    if (!truth) return executor::fail(std::move(truth.error()));
    // Compared with true explicitly: any other answer leaves the candidate out.
    if (*truth == true) kept.insert(candidates[i]);
  }
  return kept;
}

// The graph's relationship types in byte order: those its connection-type metadata names, or, where it has
// none, those of its relationships.
std::vector<std::string> known_connection_type_names(const dir_graph::DirGraph& graph) {
  // The ordered set gives the byte order that callers rely on for their binary search, and it
  // removes duplicates.
  std::set<std::string, std::less<>> names;
  for (const auto& [known, info] : *graph_connection_type_metadata(graph)) names.insert(known);
  // Walking the relationships is the costly path, taken only when the metadata names no type at
  // all.
  if (names.empty()) {
    // A graph has a handful of relationship types and millions of relationships: each distinct key is
    // resolved once, and a run of one type costs one comparison per relationship.
    std::vector<storage::InternedKey> keys;
    storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
    while (const auto edge = edges.next()) {
      // The last key is the one seen most recently. With keys [A, B] and a run of A, the first A
      // is found by the search and swapped to the end, giving [B, A]; each further A in the run
      // stops at this comparison.
      if (!keys.empty() && keys.back() == edge->connection_type) continue;
      if (const auto seen = std::find(keys.begin(), keys.end(), edge->connection_type); seen != keys.end()) {
        std::iter_swap(seen, keys.end() - 1);
        continue;
      }
      keys.push_back(edge->connection_type);
    }
    // Names are resolved after the walk, once per distinct key; a key the interner cannot resolve
    // is left out.
    for (const storage::InternedKey key : keys)
      if (const auto type = graph_interner(graph).try_resolve(key)) names.emplace(*type);
  }
  return {names.begin(), names.end()};
}

// The node types the graph knows, by its node-type metadata and its type index, in byte order, once each.
std::vector<std::string> known_node_type_names(const dir_graph::DirGraph& graph) {
  // The two sources may overlap or each lack a type the other has; the set merges them and keeps
  // the order needed for binary search.
  std::set<std::string, std::less<>> names;
  if (graph_node_type_metadata(graph))
    for (const auto& [known, properties] : *graph_node_type_metadata(graph)) names.insert(known);
  for (std::string_view known : storage::known_type_names(graph_type_indices(graph)))
    names.emplace(known);
  return {names.begin(), names.end()};
}

// Why an unknown relationship type is refused rather than merely reported; it closes the refusal whether the
// dependency frontier or the graph's refusal switch asked for it.
constexpr std::string_view kUnknownRelationshipTypeReason =
    "\n  A relationship type that matches no edges would report every node as ready (an empty dependency list "
    "satisfies the 'all dependencies done' test vacuously), so this is refused rather than answered.";

}  // namespace

// Compares the name exactly, so it has to arrive in lower case. For "ready_set" the result is
// done, node_type, node_types, relationship, connection_types, timeout_ms. The views point to
// constant text and outlive the vector.
std::optional<std::vector<std::string_view>> algorithm_config_keys(std::string_view name) {
  for (const OwnKeys& entry : kOwnKeys) {
    if (entry.name != name) continue;
    std::vector<std::string_view> keys(entry.keys.begin(), entry.keys.end());
    keys.insert(keys.end(), kCommonKeys.begin(), kCommonKeys.end());
    return keys;
  }
  return std::nullopt;
}

executor::Status resolve_algorithm_scope(const executor::CypherExecutor& ex, std::string_view name,
                                         ProcedureArgs& args) {
  const auto accepted = algorithm_config_keys(name);
  if (!accepted) return {};
  // Both directions are tried; at most one of them copies, because after the first copy both keys
  // exist. This has to precede the type checks below, which read `relationship` and `node_type`
  // alone.
  alias_config_key(args, "relationship", "connection_types");
  alias_config_key(args, "connection_types", "relationship");
  alias_config_key(args, "node_types", "node_type");
  // Keys are checked before any type name, so a misspelt option is reported without reading the
  // graph's types.
  for (const auto& [key, value] : args) {
    if (std::find(accepted->begin(), accepted->end(), key) != accepted->end()) continue;
    const std::vector<std::string> candidates(accepted->begin(), accepted->end());
    return executor::fail("CALL " + std::string(name) + "(): unknown config key '" + key + "'." +
                          mutation::did_you_mean_hint(key, candidates));
  }
  const bool refuse = dir_graph::graph_refuses_unknown_algorithm_types(*ex.graph);
  std::vector<std::string> warnings;
  const std::string call = "CALL " + std::string(name) + "()";
  // Relationship types first, so that a call naming an unknown one of each kind reports the relationship.
  if (const auto given = procedure_param_string_list(args, "relationship")) {
    // Looked up only when the option is given, since it may walk every relationship of the graph.
    const std::vector<std::string> valid = known_connection_type_names(*ex.graph);
    const bool dependencies = name == "ready_set" || name == "dependency_frontier";
    // An empty `valid` swaps the given names for an empty list, so the loop body is not entered
    // and a graph without known types accepts any name.
    for (const std::string& type : valid.empty() ? std::vector<std::string>{} : *given) {
      // Needs `valid` sorted by the same byte order in which the name is compared.
      if (std::binary_search(valid.begin(), valid.end(), type)) continue;
      const std::string hint = mutation::did_you_mean_hint(type, valid);
      // Refusal stops at the first unknown name, whereas the warning path below goes on and
      // collects one message per unknown name.
      if (dependencies || refuse)
        return executor::fail(call + ": unknown relationship type '" + type + "'." + hint + "\n  Valid types: " +
                              tessel::text::join(valid, ", ") + std::string(kUnknownRelationshipTypeReason));
      warnings.push_back(call + " references unknown relationship type '" + type +
                         "' — the graph has no such edge type, so the scoped subgraph has no edges of it." + hint);
    }
  }
  if (const auto given = procedure_param_string_list(args, "node_type")) {
    // Reached only when no relationship type was refused; warnings gathered above are still held
    // back at this point.
    const std::vector<std::string> valid = known_node_type_names(*ex.graph);
    for (const std::string& type : valid.empty() ? std::vector<std::string>{} : *given) {
      if (std::binary_search(valid.begin(), valid.end(), type)) continue;
      const std::string hint = mutation::did_you_mean_hint(type, valid);
      if (refuse)
        return executor::fail(call + ": unknown node type '" + type + "'." + hint + "\n  Valid types: " +
                              tessel::text::join(valid, ", "));
      warnings.push_back(call + " references unknown node type '" + type +
                         "' — the graph has no such type, so it contributes no nodes." + hint);
    }
  }
  // Handed over only now: a call refused for a later name raises none of the earlier warnings.
  for (std::string& warning : warnings) ex.warnings->add(std::move(warning));
  return {};
}

// The cancel flag is passed as a plain pointer, so the limits do not keep it alive.
algorithms::RunLimits run_limits_of(const executor::CypherExecutor& ex) {
  return algorithms::RunLimits{ex.deadline.deadline, ex.deadline.cancel_flag.get()};
}

// Three outcomes matter to callers: an error, no scope, and a scope that may be empty. A
// `node_type` that matches nothing gives an empty set, not an absent one, so the run covers no
// nodes instead of all of them.
executor::Outcome<std::optional<algorithms::NodeSet>> algorithm_node_scope(const executor::CypherExecutor& ex,
                                                                           const ProcedureArgs& args) {
  const std::optional<std::vector<std::string>> node_types = procedure_param_string_list(args, "node_type");
  const std::optional<std::string> where = predicate_text(args, "where");
  if (!node_types && !where) return std::optional<algorithms::NodeSet>{};

  std::optional<NodePredicate> predicate;
  // Compiled before the candidates are gathered, so a bad predicate fails without a scan.
  if (where) {
    auto compiled = compile_node_predicate(*where);
    if (!compiled) return executor::fail(std::move(compiled.error()));
    predicate = std::move(*compiled);
  }

  std::vector<storage::NodeIndex> candidates;
  if (node_types) {
    for (const std::string& type : *node_types) {
      auto members = storage::scan_type(graph_type_indices(*ex.graph), type);
      // A type without an index entry contributes nothing; whether its name deserves a warning or
      // a refusal is settled in resolve_algorithm_scope.
      if (!members) continue;
      while (const auto node = members->next()) candidates.push_back(*node);
    }
  } else {
    candidates = live_nodes(ex);
  }
  // Types without a predicate need no evaluation: the candidates become the scope as they are.
  if (!predicate) return std::optional<algorithms::NodeSet>{algorithms::NodeSet(candidates.begin(), candidates.end())};
  auto kept = nodes_where(ex, *predicate, candidates);
  if (!kept) return executor::fail(std::move(kept.error()));
  return std::optional<algorithms::NodeSet>{std::move(*kept)};
}

// Every live node is a candidate here, whatever `node_type` says: that option limits the frontier
// through structural_scope_of, so a node outside the named types can still count as done.
executor::Outcome<algorithms::NodeSet> ready_set_done_nodes(const executor::CypherExecutor& ex,
                                                            const ProcedureArgs& args) {
  const std::optional<std::string> done = predicate_text(args, "done");
  if (!done) return executor::fail(std::string(kReadySetNeedsDoneText));
  auto compiled = compile_node_predicate(*done);
  if (!compiled) return executor::fail(std::move(compiled.error()));
  return nodes_where(ex, *compiled, live_nodes(ex));
}

// `scoped` tells whether a scope was given, not how large it is. With a deadline and no scope,
// 2,000,000 nodes pass and 2,000,001 are refused; without a deadline the nodes are not even
// counted. `written_name` serves the message alone.
executor::Status check_whole_graph_guard(const executor::CypherExecutor& ex, std::string_view written_name,
                                         bool scoped) {
  if (!ex.deadline.deadline || scoped) return {};
  const std::size_t nodes = storage::storage_node_count(graph_backend(*ex.graph));
  if (nodes <= kWholeGraphGuardNodes) return {};
  return executor::fail("CALL " + std::string(written_name) + "() on a graph with " + std::to_string(nodes) +
                        " nodes would scan the whole graph. Scope it with {node_type: '...', where: '...'}, try a "
                        "smaller graph, or pass timeout_ms=0 to override this guard.");
}

// Reads one spelling of each option, so `args` must already have been through
// resolve_algorithm_scope; otherwise a call that wrote `connection_types` would run over all
// relationship types unnoticed.
algorithms::StructuralScope structural_scope_of(const executor::CypherExecutor& ex, const ProcedureArgs& args) {
  algorithms::StructuralScope scope;
  scope.node_types = procedure_param_string_list(args, "node_type");
  scope.relationship_keys = algorithms::intern_type_names(procedure_param_string_list(args, "relationship"));
  scope.limits = run_limits_of(ex);
  return scope;
}

}  // namespace tessel::graph::languages::cypher::procedures
