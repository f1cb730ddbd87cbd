/*
 * Decides which valid-time declarations apply to a Cypher statement and stores them as guards on
 * its queries. Each query level is walked for the labels, types and calls it uses; a blocked call
 * or an ambiguous declaration ends the work with a refusal text, and otherwise the matching
 * declarations become that level's guard. UNION arms and CALL bodies are treated the same way by
 * recursion, each with a guard of its own. The collecting functions read the stored guards
 * afterwards and merge them, so they give a result only after installation.
 */
#include "graph/languages/cypher/valid_time_guards/statement_guards.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/declaration_ambiguity.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::languages::cypher::valid_time_guards {

namespace {

using features::temporal::DeclarationKind;
using features::temporal::PersistedDeclaration;

// Whether some node carries the label as a secondary label.
bool carried_as_secondary(const dir_graph::DirGraph& graph, const std::string& label) {
  // Leaves early when the graph has no secondary labels at all. A label whose entry exists but is
  // empty counts as not carried.
  if (!graph_has_secondary_labels(graph)) return false;
  const auto found = graph_secondary_labels(graph).find(storage::InternedKey::from_name(label));
  return found != graph_secondary_labels(graph).end() && !found->second.empty();
}

GuardBounds bounds_of(const PersistedDeclaration& d) {
  // Maps between two separate enums; whatever is not HalfOpen becomes Closed.
  return GuardBounds{d.from, d.to,
                     d.convention == features::temporal::ValidityConvention::HalfOpen ? IntervalConvention::HalfOpen
                                                                                     : IntervalConvention::Closed};
}

std::string ambiguous_refusal(const std::string& type, std::string_view context_label) {
  return "relationship type '" + type +
         "' holds several declarations with no source type, so which one applies depends on declaration order; "
         "remove them with CALL db.temporal.undeclare({relationship: '" +
         type + "'}) and declare one per source type with CALL db.temporal.declare({relationship: '" + type +
         "', source_type: ..., ...}) before querying it under " + std::string(context_label);
}

// The function's name as the statement spells it: the parse keeps names in one case, the refusal names the
// call as the user wrote it.
std::string written_name(const std::vector<std::string>& written_calls, const std::string& name) {
  // The comparison ignores ASCII case and the first match wins, so a function written in two ways
  // is reported in the first spelling. Without a match the parsed name is used.
  for (const std::string& written : written_calls)
    if (ascii_iequals(written, name)) return written;
  return name;
}

std::string blocked_function_refusal(const std::string& name, bool is_default) {
  // The default context applies without being written, so its text explains it and offers FOR
  // VALID_TIME ALL; the other text is for a context the statement states itself.
  if (is_default)
    return name +
           "() counts or walks a node's relationships outside the pattern matcher, so it cannot run under the "
           "default valid-time context (valid today); count relationships with COUNT { (n)--() }, which respects "
           "the context, or prefix the statement with FOR VALID_TIME ALL to count every version";
  return name +
         "() counts or walks a node's relationships outside the pattern matcher, so it is not available under a "
         "valid-time context; count relationships with COUNT { (n)--() }, or bind MATCH p = shortestPath(...) "
         "and read length(p)";
}

std::string blocked_procedure_refusal(const std::string& name) {
  return "procedure " + name +
         " enumerates graph elements and is not valid-time aware, so it cannot run under FOR VALID_TIME AS OF; "
         "metadata procedures such as db.labels and db.temporal.declarations can, and so can the graph algorithms "
         "(pagerank, louvain, connected_components, …) and the embedding queries";
}

// Calls `each` with every UNION arm and CALL { } body of the statement, in clause order.
template <typename Query, typename Each>
void for_each_nested(Query& query, Each each) {
  // Visits direct children only; callers recurse themselves. Query is a template parameter so that
  // the same loop serves const and mutable queries.
  for (auto& clause : query.clauses) {
    if (auto* arm = clause.template as<UnionClause>()) each(*arm->query);
    else if (auto* call = clause.template as<CallSubqueryClause>()) each(*call->body);
  }
}

// Handles one query level, then its nested ones. The order matters: the walk must finish first,
// because it yields both the blocked calls and the reach from which the guard is built.
std::optional<std::string> install_one(CypherQuery& query, const dir_graph::DirGraph& graph,
                                       const std::vector<GuardDeclaration>& declarations, bool is_default,
                                       const Expression* instant, const std::vector<std::string>& written_calls) {
  GuardWalk walk;
  // The instant is an expression too and may contain a blocked call. It belongs to the top level,
  // so nested queries are passed a null pointer here.
  if (instant != nullptr) expression_valid_time_blocker(*instant, walk);
  for (const Clause& clause : query.clauses) clause_valid_time_blocker(clause, walk);
  if (walk.blocked_function) return blocked_function_refusal(written_name(written_calls, *walk.blocked_function), is_default);
  if (walk.blocked_procedure) return blocked_procedure_refusal(*walk.blocked_procedure);
  auto guard = build_guard_template(graph, declarations, walk.reach,
                                    is_default ? kDefaultContextLabel : kExplicitContextLabel);
  if (!guard) return std::move(guard.error());
  // An empty template is stored as no guard at all, and the reset also removes one left by an
  // earlier installation.
  if (guard->empty()) query.guard.reset();
  else query.guard = std::make_shared<const GuardTemplate>(std::move(*guard));
  std::optional<std::string> refusal;
  for_each_nested(query, [&](CypherQuery& nested) {
    // The first refusal is kept and the remaining nested queries are skipped. The guard of the
    // enclosing level is already stored by then.
    if (!refusal) refusal = install_one(nested, graph, declarations, is_default, nullptr, written_calls);
  });
  return refusal;
}

void collect_into(const CypherQuery& query, GuardTemplate& into) {
  // Levels without a guard add nothing, but their nested queries are still visited.
  if (query.guard) merge_guard_template(into, *query.guard);
  for_each_nested(query, [&](const CypherQuery& nested) { collect_into(nested, into); });
}

}  // namespace

std::vector<GuardDeclaration> guard_declarations(const dir_graph::DirGraph& graph) {
  const auto& registry = graph_catalogue(graph).valid_time_registry();
  std::vector<GuardDeclaration> out;
  for (PersistedDeclaration& d : features::temporal::temporal_declarations_sorted(registry)) {
    // Must be computed before the move below, because it reads the declaration. Only a
    // relationship without a source type can be ambiguous.
    const bool ambiguous = d.kind == DeclarationKind::Relationship && !d.source_type &&
                           features::temporal::relationship_type_ambiguous(registry, d.name);
    out.push_back(GuardDeclaration{std::move(d), ambiguous});
  }
  return out;
}

// Keeps the declarations that the reach can touch, in the order given. An ambiguous relationship
// type is an error only if it is reached, so it does not disturb statements that never use it.
std::expected<GuardTemplate, std::string> build_guard_template(const dir_graph::DirGraph& graph,
                                                              const std::vector<GuardDeclaration>& declarations,
                                                              const StatementReach& reach,
                                                              std::string_view context_label) {
  // A node the statement reaches under one label may carry another as a secondary label, and then that
  // label's declaration hides it too.
  const bool secondary_reach =
      reach.any_label || std::any_of(reach.labels.begin(), reach.labels.end(),
                                     [&](const std::string& label) { return carried_as_secondary(graph, label); });
  GuardTemplate out;
  for (const GuardDeclaration& entry : declarations) {
    const PersistedDeclaration& d = entry.declaration;
    if (d.kind == DeclarationKind::Node) {
      // Say the statement reaches Employee and there are declarations for Person and Company. If
      // some node carries Employee as a secondary label, its other labels are unknown and both are
      // kept. If only Person is carried as secondary, Person alone is kept. If neither case holds,
      // none is.
      if (secondary_reach || reach.labels.contains(d.name) ||
          (!reach.labels.empty() && carried_as_secondary(graph, d.name)))
        out.nodes.push_back(NodeGuard{d.name, bounds_of(d)});
      continue;
    }
    if (!reach.any_type && !reach.types.contains(d.name)) continue;
    if (entry.ambiguous) return std::unexpected(ambiguous_refusal(d.name, context_label));
    // The source type travels with the guard, so one relationship type may give several guards
    // with different bounds.
    out.edges.push_back(EdgeGuard{d.name, d.source_type, bounds_of(d)});
  }
  return out;
}

std::expected<GuardTemplate, std::string> full_valid_time_guard(const dir_graph::DirGraph& graph) {
  StatementReach everything;
  // With both flags set every declaration is taken, and therefore any ambiguous relationship type
  // in the graph makes this fail.
  everything.any_label = true;
  everything.any_type = true;
  return build_guard_template(graph, guard_declarations(graph), everything, kExplicitContextLabel);
}

std::optional<std::string> install_statement_guards(CypherQuery& query, const dir_graph::DirGraph& graph,
                                                    const std::vector<GuardDeclaration>& declarations,
                                                    bool is_default) {
  // Null when there is no context or no instant. Otherwise it points into the query's own context,
  // which the installation leaves unchanged.
  const Expression* instant = query.context && query.context->instant.as_of ? &*query.context->instant.as_of : nullptr;
  // The written call names of the top query are passed down to the nested ones as well, so their
  // refusals use the user's spelling too.
  return install_one(query, graph, declarations, is_default, instant, query.written_call_names);
}

void clear_statement_guards(CypherQuery& query) {
  query.guard.reset();
  // Descends like the installation does, so no nested query keeps a guard.
  for_each_nested(query, [](CypherQuery& nested) { clear_statement_guards(nested); });
}

// Gives an empty template when no level has a guard.
GuardTemplate collect_guard_targets(const CypherQuery& query) {
  GuardTemplate out;
  collect_into(query, out);
  return out;
}

std::shared_ptr<const MergedGuard> valid_time_context_targets(const CypherQuery& query) {
  auto merged = std::make_shared<MergedGuard>();
  GuardTemplate targets = collect_guard_targets(query);
  // The names have to be read before the next line moves the template away.
  merged->target_names = guard_target_names(targets);
  merged->guard_template = std::make_shared<const GuardTemplate>(std::move(targets));
  return merged;
}

}  // namespace tessel::graph::languages::cypher::valid_time_guards
