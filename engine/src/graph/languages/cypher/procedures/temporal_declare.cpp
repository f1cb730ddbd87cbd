/*
 * Turns the argument map of db.temporal.declare into a typed request, has the mutation layer carry
 * it out and reports the outcome as one row. The arguments are read and checked one after another,
 * and the first failure ends the call before the graph is passed on for change. The target reader
 * takes the procedure name as a parameter, so its messages fit whichever procedure calls it.
 * Warnings from the declaration go to the statement's collector, not into the row.
 */
#include "graph/languages/cypher/procedures/temporal_declare.hpp"

#include <algorithm>
#include <array>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/statement_warnings.hpp"
#include "graph/languages/cypher/procedures/embedding_procedure_args.hpp"
#include "graph/mutation/valid_time_declare.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

namespace temporal = features::temporal;
using datatypes::Value;
using temporal::DeclarationKind;
using temporal::DeclarationTarget;
using temporal::ValidityConvention;

constexpr std::string_view kDeclare = "db.temporal.declare";
// The accepted argument names for the parameter check. A new argument has to be added here as well
// as read below.
constexpr std::array<std::string_view, 7> kDeclareKeys{"node", "relationship", "source_type", "from",
                                                       "to",   "convention",   "empty_when"};

}  // namespace

// Yields a node target or a relationship target, never both. Each reader returns an outcome around
// an optional: the outer test asks whether reading failed, *node whether a value was given, and
// **node is the string itself.
executor::Outcome<DeclarationTarget> temporal_declaration_target(const ProcedureArgs& args,
                                                                 std::string_view procedure) {
  const std::string prefix = embedding_args::call_prefix(procedure);
  auto node = embedding_args::optional_string_arg(args, "node", procedure);
  if (!node) return executor::fail(std::move(node.error()));
  auto relationship = embedding_args::optional_string_arg(args, "relationship", procedure);
  if (!relationship) return executor::fail(std::move(relationship.error()));
  auto source_type = embedding_args::optional_string_arg(args, "source_type", procedure);
  if (!source_type) return executor::fail(std::move(source_type.error()));
  // The conflicts are tested before a target is built, so from here on a given node stands alone.
  if (*node && *relationship) return executor::fail(prefix + "give either 'node' or 'relationship', not both");
  if (*node && *source_type)
    return executor::fail(prefix + "'source_type' applies to a relationship target, not a node label");
  if (*node) return DeclarationTarget{DeclarationKind::Node, **node, std::nullopt};
  // Also catches a source_type given on its own, which names no target.
  if (!*relationship)
    return executor::fail(prefix +
                          "name the target kind: {node: 'Label'} or {relationship: 'TYPE'[, source_type: 'Label']}");
  // The source type stays none when it was not given, and is passed on that way.
  return DeclarationTarget{DeclarationKind::Relationship, **relationship, std::move(*source_type)};
}

ProcedureRows call_temporal_declare(dir_graph::DirGraph& graph, const ProcedureArgs& args,
                                    const std::vector<YieldItem>& items, const executor::StatementWarnings* warnings) {
  // Runs first, so the argument names are checked before any value is read.
  if (auto ok = check_procedure_parameters(kDeclare, args, kDeclareKeys); !ok) return executor::fail(std::move(ok.error()));
  const std::string prefix = embedding_args::call_prefix(kDeclare);
  auto target = temporal_declaration_target(args, kDeclare);
  if (!target) return executor::fail(std::move(target.error()));
  auto from = embedding_args::require_string_arg(args, "from", kDeclare);
  if (!from) return executor::fail(std::move(from.error()));
  auto to = embedding_args::require_string_arg(args, "to", kDeclare);
  if (!to) return executor::fail(std::move(to.error()));
  auto convention = embedding_args::require_string_arg(args, "convention", kDeclare);
  if (!convention) return executor::fail(std::move(convention.error()));
  // Restricts the text to two exact spellings. The conversion below depends on this, as it treats
  // whatever is not 'closed' as half-open.
  if (*convention != "closed" && *convention != "half_open")
    return executor::fail(prefix + "convention '" + *convention +
                          "' is not one of 'closed' (the to day is still valid) or 'half_open' (the to day is the "
                          "first day no longer valid)");
  auto empty_when = embedding_args::optional_string_arg(args, "empty_when", kDeclare);
  if (!empty_when) return executor::fail(std::move(empty_when.error()));
  // Checked for spelling only: the word is accepted here with either convention, and the pair goes
  // on to the declaration as given.
  if (*empty_when && **empty_when != "to_before_from")
    return executor::fail(prefix + "empty_when '" + **empty_when +
                          "' is not 'to_before_from' (under 'closed', a to day exactly one day before the from day is "
                          "an empty interval instead of a refusal)");

  mutation::TemporalDeclareRequest request;
  // Copied and not moved, because the source type is read from the target again below for the
  // configuration.
  request.target = *target;
  request.config.valid_from = *from;
  request.config.valid_to = *to;
  request.config.convention = *convention == "closed" ? ValidityConvention::Closed : ValidityConvention::HalfOpen;
  request.config.source_type = target->source_type;
  // Without the argument, the field keeps the request's default.
  if (*empty_when) request.config.empty_when = temporal::EmptyWhen::ToBeforeFrom;
  auto declared = mutation::temporal_declaration_declare(graph, request);
  // The declaration's own message carries no procedure name, so the call prefix is added here.
  if (!declared) return executor::fail(prefix + declared.error());
  // The collector may be null; the warnings are then dropped and the declaration still counts as
  // done.
  if (warnings != nullptr)
    for (const std::string& warning : declared->warnings) warnings->add(warning);
  std::vector<executor::ResultRow> rows(1);
  bind_yielded(rows[0], items, "declared", Value::boolean(declared->declared));
  bind_yielded(rows[0], items, "rows", Value::int64(static_cast<std::int64_t>(declared->rows)));
  // Null when the declaration returned no such count, which a reader can tell apart from a count
  // of 0.
  bind_yielded(rows[0], items, "abutting_rows",
               declared->abutting_rows ? Value::int64(static_cast<std::int64_t>(*declared->abutting_rows)) : Value::null());
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
