/*
 * Assembles the record of how valid time applied to a statement, together with the texts it holds.
 * The main function fills in the context first, then leaves early for the cases that have no
 * instant or no targets. Only a statement with both gets hidden counts and the caller's route.
 * Targets come from the plan when it has guards, otherwise from the graph's registry.
 */
#include "graph/languages/cypher/pattern/valid_time_diagnostics.hpp"

#include "datatypes/civil_date.hpp"
#include "datatypes/local_datetime.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/pattern/valid_time_summary.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace {

// Changes only the bytes a to z, whatever the locale, so other bytes pass through as they are.
std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

IntervalConvention convention_of(features::temporal::ValidityConvention convention) {
  return convention == features::temporal::ValidityConvention::HalfOpen ? IntervalConvention::HalfOpen
                                                                        : IntervalConvention::Closed;
}

}  // namespace

// Wraps each declaration in a template of its own and merges it into the total, leaving the
// handling of repeats to the merge.
cypher::GuardTemplate declared_targets(const features::temporal::ValidTimeRegistry& registry) {
  cypher::GuardTemplate all;
  for (const auto& d : features::temporal::temporal_declarations_sorted(registry)) {
    cypher::GuardBounds bounds{d.from, d.to, convention_of(d.convention)};
    cypher::GuardTemplate one;
    if (d.kind == features::temporal::DeclarationKind::Node) one.nodes.push_back(cypher::NodeGuard{d.name, std::move(bounds)});
    else one.edges.push_back(cypher::EdgeGuard{d.name, d.source_type, std::move(bounds)});
    merge_guard_template(all, one);
  }
  return all;
}

std::string valid_time_context_source(const StatementContext& context) {
  switch (context.origin) {
    // Only an explicit context looks at `as_of`; the other origins give the same text with or
    // without an instant.
    case ContextOriginKind::Explicit: return context.instant.as_of ? "explicit" : "all";
    case ContextOriginKind::Default: return "default";
    case ContextOriginKind::Skipped: return "skipped:" + context.skipped_reason;
  }
  return "explicit";
}

std::string valid_instant_text(const features::temporal::ValidInstant& instant) {
  return instant.is_date ? datatypes::format_iso_date(instant.at.date) : datatypes::format_local_datetime(instant.at);
}

std::optional<TemporalDiagnostics> valid_time_diagnostics(
    const dir_graph::DirGraph& graph, const std::optional<StatementContext>& context,
    const std::optional<features::temporal::ValidInstant>& instant, std::string_view route) {
  if (!context) return std::nullopt;
  TemporalDiagnostics out;
  out.axis = ascii_upper(context->axis);
  out.source = valid_time_context_source(*context);
  out.session_version = dir_graph::graph_generation(graph);
  // This check makes the later `*instant` valid: past it, a context with `as_of` set has an
  // instant.
  if (context->instant.as_of && !instant) return std::nullopt;
  if (!context->instant.as_of) {
    if (graph_catalogue(graph).valid_time_registry().empty()) return std::nullopt;
    out.instant = "all";
    out.route = kPlainRoute;
    return out;
  }
  out.instant = valid_instant_text(*instant);
  // Zero and not absent, since absent marks a context without an instant. It stands if there are
  // no targets.
  out.endpoint_invalid = 0;
  out.route = kPlainRoute;
  // The targets the statement's guards reach; a context planned without them reports every declaration, as
  // its filter covers them all.
  const bool planned = context->merged && context->merged->guard_template;
  // Declared outside the branch because `targets` may refer to it until the end of the function.
  cypher::GuardTemplate every;
  if (!planned) every = declared_targets(graph_catalogue(graph).valid_time_registry());
  const cypher::GuardTemplate& targets = planned ? *context->merged->guard_template : every;
  // Nothing is guarded, so the route stays plain and the counting is skipped.
  if (targets.empty()) return out;
  out.targets = planned ? context->merged->target_names : guard_target_names(targets);
  StatementValidTimeSummary summary = statement_valid_time_summary(graph, targets, *instant);
  out.hidden = std::move(summary.hidden);
  out.endpoint_invalid = summary.endpoint_invalid;
  out.route = route;
  return out;
}

}  // namespace tessel::graph::languages::cypher::pattern
