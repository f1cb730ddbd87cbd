/*
 * Finds reads of properties the graph does not know on variables whose type is known, and records
 * each with a code for how far the missing value decides the condition. check_predicate_reads
 * descends through the logical operators with a ReadState and hands the operands at the leaves to
 * check_expression_reads, which recurses through nested expressions. Both end in
 * record_property_reference, which drops reads that the statement's own writes may explain and
 * appends the rest to the context. The context's `recorded` set lets a variable and property pair
 * through once, so the order of the walk decides which code it carries.
 */
#include "graph/languages/cypher/semantic/property_references.hpp"

#include <type_traits>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/record_parts.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"
#include "graph/languages/cypher/semantic/pattern_schema_names.hpp"
#include "graph/mutation/node_schema_check.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

using Code = ReferenceContext;

// This abseil's string_view is its own type, so hash lookups by text convert explicitly.
absl::string_view as_key(std::string_view text) { return {text.data(), text.size()}; }

// Where the predicate sits: under an odd number of NOTs, and whether only ANDs (conjunctive) or only ORs
// (disjunctive) lie between it and the top, read through the negations.
struct ReadState {
  bool negated = false;
  // Both flags start true because nothing lies above the top predicate; each AND, OR or XOR on the
  // way down can only clear them.
  bool conjunctive = true;
  bool disjunctive = true;
};

bool is_filter(Code code) { return code == Code::FilterComparison || code == Code::FilterNullTest || code == Code::FilterOther; }

// A read whose absence no longer decides the condition by itself.
Code demote_code(Code code) {
  // The code stays in its WHERE or filter family, and codes outside the listed ones pass
  // unchanged, so demoting twice gives the same result as once.
  switch (code) {
    case Code::WhereComparison:
    case Code::WhereNullTest: return Code::WhereOther;
    case Code::FilterComparison:
    case Code::FilterNullTest: return Code::FilterOther;
    default: return code;
  }
}

// Unlike demote_code, this turns any code that is not a filter code into WhereOther, so it suits
// only codes that belong to a condition.
Code other_read_code(Code code) { return is_filter(code) ? Code::FilterOther : Code::WhereOther; }

std::optional<std::string_view> type_of(const PropertyReadContext& context, std::string_view variable) {
  const auto found = context.variable_labels.find(variable);
  if (found == context.variable_labels.end()) return std::nullopt;
  return found->second;
}

void record_property_reference(PropertyReadContext& context, const std::string& variable, const std::string& property,
                               Code code) {
  const auto type = type_of(context, variable);
  if (!type || !property_is_undeclared(context.graph, *type, property)) return;
  // A write in the statement itself may create the property before it is read. The first test
  // covers writes tied to this variable, the second those tied to its type or to no known type.
  const WrittenProperties& written = context.written;
  if (written.map_written_variables.contains(variable) || written.set_pairs.contains(NamePair{variable, property}))
    return;
  if (written.untyped_map_write || written.map_written_types.contains(as_key(*type)) ||
      written.untyped_writes.contains(property) || written.typed_writes.contains(NamePair{std::string(*type), property}))
    return;
  // Inserted only after the exclusions, so the set holds just pairs that are reported. In `n.agee
  // > 1 OR n.agee IS NULL` the left side is recorded as WhereOther and the null test is then
  // dropped as a repeat.
  if (!context.recorded.insert(NamePair{variable, property}).second) return;
  std::vector<std::string> candidates;
  if (const auto& metadata = graph_node_type_metadata(context.graph)) {
    if (const auto found = metadata->find(*type); found != metadata->end())
      for (const auto& [name, dtype] : found->second) candidates.push_back(name);
  }
  context.out.push_back(
      PropertyReference{property, std::string(*type), mutation::did_you_mean_hint(property, candidates), code});
}

// A time-series function reads the channel of its first argument, which is not a stored property.
bool reads_timeseries_channel(const PropertyReadContext& context, const expr::FunctionCall& call) {
  // The length test demands at least one character after the prefix, and the prefix matches in any
  // letter case.
  if (call.name.size() <= 3 || !ascii_iequals(std::string_view(call.name).substr(0, 3), "ts_") || call.args.empty())
    return false;
  const auto* access = call.args.front().as<expr::PropertyAccess>();
  if (access == nullptr) return false;
  const auto type = type_of(context, access->variable);
  if (!type) return false;
  const auto& configs = graph_catalogue(context.graph).timeseries_configs();
  const auto found = configs.find(as_key(*type));
  if (found == configs.end()) return false;
  const auto& channels = found->second.channels;
  // Only a configured channel is excused; another property passed to such a function is still
  // checked as an ordinary read.
  return std::find(channels.begin(), channels.end(), access->property) != channels.end();
}

void check_predicate(PropertyReadContext& context, const Predicate& predicate, Code code, ReadState state);

void check_null_test(PropertyReadContext& context, const Expression& operand, bool is_null, Code code,
                     ReadState state) {
  const auto* access = operand.as<expr::PropertyAccess>();
  // When the operand is more than a plain property, a missing property does not settle whether the
  // whole is null, so its reads get the weaker code.
  if (access == nullptr) {
    check_expression_reads(context, operand, other_read_code(code));
    return;
  }
  // An odd number of NOTs swaps the two tests: for NOT (n.x IS NULL), is_null and negated are both
  // true, so it is handled as IS NOT NULL.
  const bool effective_null = is_null != state.negated;
  // IS NOT NULL is false for a property no node holds, which decides the condition when only ANDs
  // lie above, just like a comparison.
  if (!effective_null) {
    record_property_reference(context, access->variable, access->property, state.conjunctive ? code : demote_code(code));
    return;
  }
  // Asking whether a declared property is null is a sensible question even before any node holds
  // it, so it is not recorded.
  if (const auto type = type_of(context, access->variable);
      type && is_declared_node_property(context.graph, *type, access->property))
    return;
  Code recorded = demote_code(code);
  // IS NULL is true for a missing property, and a true part decides the whole only through ORs.
  // `n.x IS NULL OR n.y = 1` records x as WhereNullTest, while with AND in place of OR it is
  // WhereOther.
  if (state.disjunctive) {
    recorded = code == Code::WhereComparison ? Code::WhereNullTest
               : code == Code::FilterComparison ? Code::FilterNullTest
                                                : code;
  }
  record_property_reference(context, access->variable, access->property, recorded);
}

void check_predicate(PropertyReadContext& context, const Predicate& predicate, Code code, ReadState state) {
  // A comparison with null gives null and NOT leaves it null, so negation does not matter here;
  // only an OR or XOR above weakens the code.
  const Code operand_code = state.conjunctive ? code : other_read_code(code);
  // A predicate kind without a branch below records nothing.
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Not>) {
          ReadState inner = state;
          inner.negated = !inner.negated;
          check_predicate(context, *x.operand, code, inner);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or>) {
          ReadState inner = state;
          // By De Morgan's laws a negated AND acts as an OR and a negated OR as an AND. In NOT (a
          // AND b) the comparison gives false, so `conjunctive` is cleared for both sides.
          const bool conjunction = std::is_same_v<T, pred::And> != state.negated;
          if (conjunction) inner.disjunctive = false;
          else inner.conjunctive = false;
          check_predicate(context, *x.left, code, inner);
          check_predicate(context, *x.right, code, inner);
        } else if constexpr (std::is_same_v<T, pred::Xor>) {
          // The result of XOR depends on both sides, so neither a true nor a false operand settles
          // it alone.
          ReadState inner = state;
          inner.conjunctive = false;
          inner.disjunctive = false;
          check_predicate(context, *x.left, code, inner);
          check_predicate(context, *x.right, code, inner);
        } else if constexpr (std::is_same_v<T, pred::Comparison>) {
          check_expression_reads(context, *x.left, operand_code);
          check_expression_reads(context, *x.right, operand_code);
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          check_expression_reads(context, *x.expr, operand_code);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          // A null tested against an empty list gives false, not null, so NOT (n.x IN []) is true
          // and the missing property does not empty the result. With a list that has elements the
          // outcome is null under either sign.
          const bool decides = state.conjunctive && !(state.negated && x.list.empty());
          check_expression_reads(context, *x.expr, decides ? code : other_read_code(code));
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          // The list is known only at run time and may turn out empty, so under a NOT the read is
          // given the weaker code.
          const bool decides = state.conjunctive && !state.negated;
          check_expression_reads(context, *x.expr, decides ? code : other_read_code(code));
        } else if constexpr (std::is_same_v<T, pred::IsNull>) {
          check_null_test(context, *x.operand, true, code, state);
        } else if constexpr (std::is_same_v<T, pred::IsNotNull>) {
          check_null_test(context, *x.operand, false, code, state);
        }
      },
      predicate.v);
}

}  // namespace

// True means the graph has grounds to call the property unknown; where it lacks recorded
// properties for the type, the answer is false and the read goes unreported.
bool property_is_undeclared(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property) {
  if (property == "id" || property == "title" || property == "name" || property == "type") return false;
  const auto& spatial = graph_catalogue(graph).spatial_configs();
  if (const auto found = spatial.find(as_key(node_type)); found != spatial.end()) {
    const dir_graph::SpatialConfig& config = found->second;
    // `location` and `geometry` count only when the type's configuration sets them, whereas points
    // and shapes are matched by their configured names.
    if ((config.location && property == "location") || (config.geometry && property == "geometry") ||
        config.points.contains(property) || config.shapes.contains(property))
      return false;
  }
  const auto& metadata = graph_node_type_metadata(graph);
  if (!metadata) return false;
  const auto found = metadata->find(node_type);
  if (found == metadata->end() || found->second.empty() || found->second.contains(property)) return false;
  // The column schema and the aliases are asked last, for names that writes or aliases have made
  // readable without a metadata entry.
  return !stored_for_type(graph, node_type, property);
}

namespace {

// Hands each part the shared walk reaches (record_parts.hpp) back to check_expression_reads with one code. The
// parts a comprehension, a quantifier or reduce evaluates per element are passed over, since a name there may
// be the form's own, and so are conditions, whose reads check_predicate codes by where they stand.
struct ExpressionParts {
  PropertyReadContext& context;
  Code code;
  // Closes the recursion: check_expression_reads visits the parts, and each part comes back here
  // with the code chosen for it.
  void expression(const Expression& e) { check_expression_reads(context, e, code); }
  template <typename Part>
  void per_element(const Part&) {}
};

}  // namespace

void check_expression_reads(PropertyReadContext& context, const Expression& expression, ReferenceContext code) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
          record_property_reference(context, x.variable, x.property, code);
        } else if constexpr (kIsArithmeticBinary<T> || std::is_same_v<T, expr::Negate>) {
          ExpressionParts parts{context, code};
          visit_expression_parts(expression, parts);
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          const bool skip_first = reads_timeseries_channel(context, x);
          // A function may turn null into a value, as coalesce(n.x, 0) does, so a missing argument
          // no longer decides the condition and the code is demoted. Counting from 1 leaves out
          // the time-series channel.
          for (std::size_t i = skip_first ? 1 : 0; i < x.args.size(); ++i)
            check_expression_reads(context, x.args[i], demote_code(code));
        } else if constexpr (std::is_same_v<T, expr::CountSubquery> || std::is_same_v<T, expr::PatternComprehension> ||
                             std::is_same_v<T, expr::IsNull> || std::is_same_v<T, expr::IsNotNull>) {
          // A subquery's pattern may bind the name of its own; a null test's value is never the null it reads.
        } else {
          // For the remaining forms a missing part need not make the whole null, so their parts
          // are read with the demoted code.
          ExpressionParts parts{context, demote_code(code)};
          visit_expression_parts(expression, parts);
        }
      },
      expression.v);
}

// The walk starts with a fresh state, so the predicate passed in must be the whole condition; for
// a branch cut from a larger one the operators above it would go unnoticed.
void check_predicate_reads(PropertyReadContext& context, const Predicate& predicate, ReferenceContext code) {
  check_predicate(context, predicate, code, ReadState{});
}

}  // namespace tessel::graph::languages::cypher::semantic
