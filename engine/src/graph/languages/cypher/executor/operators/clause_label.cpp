/*
 * Turns clauses and plan steps into short display names through two entry points that share their
 * helpers. A parsed clause is visited by LabelOf, which passes match patterns to labelled and
 * schema commands to schema_label. A plan step is probed accessor by accessor; a step that carries
 * a plain clause takes the clause route, and whatever remains is a fused step that names itself.
 * MATCH and LOAD CSV use the same helper on both routes, so their names agree.
 */
#include "graph/languages/cypher/executor/operators/clause_label.hpp"

#include <string_view>

#include "text/join.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

// With the head Match and the labels Person and City this gives "Match :Person, :City": the first
// colon comes from the literal, the later ones from the separator. Without labels the bare head is
// returned, so no colon is left dangling.
std::string labelled(std::string_view head, const std::vector<Pattern>& patterns) {
  const std::vector<std::string> labels = clause_pattern_labels(patterns);
  if (labels.empty()) return std::string(head);
  return std::string(head) + " :" + text::join(labels, ", :");
}

std::string load_csv_label(bool with_headers) { return with_headers ? "LoadCsv (with headers)" : "LoadCsv"; }

std::string index_kind_name(IndexKind kind) {
  switch (kind) {
    case IndexKind::Unspecified: return "INDEX";
    case IndexKind::Range: return "RANGE";
    case IndexKind::Text: return "TEXT";
    case IndexKind::Point: return "POINT";
    case IndexKind::Fulltext: return "FULLTEXT";
    case IndexKind::Vector: return "VECTOR";
    case IndexKind::Lookup: return "LOOKUP";
  }
  // Answers for a value that no case above matches, so control cannot run off the end of a
  // function that must return a string.
  return "INDEX";
}

std::string create_index_label(IndexKind kind) {
  // An unspecified kind is shown without parentheses, while Range gives "CreateIndex (RANGE)".
  if (kind == IndexKind::Unspecified) return "CreateIndex";
  return "CreateIndex (" + index_kind_name(kind) + ")";
}

// The visitor has no catch-all overload, so a command kind added to the variant needs a name here
// as well.
std::string schema_label(const SchemaCommand& command) {
  struct Visit {
    std::string operator()(const schema_command::ShowOntology&) const { return "ShowOntology"; }
    std::string operator()(const CreateIndex& c) const { return create_index_label(c.index_type); }
    // Refused when run, but planned like the index statement it was written as.
    std::string operator()(const UnsupportedIndexType& c) const { return create_index_label(c.index_type); }
    std::string operator()(const DropIndex&) const { return "DropIndex"; }
    std::string operator()(const schema_command::ShowIndexes&) const { return "ShowIndexes"; }
    std::string operator()(const schema_command::ShowProcedures&) const { return "ShowProcedures"; }
    std::string operator()(const schema_command::ShowFunctions&) const { return "ShowFunctions"; }
    std::string operator()(const ConstraintCommand& c) const {
      if (std::holds_alternative<CreateConstraint>(c.v)) return "CreateConstraint";
      if (std::holds_alternative<constraint_command::Drop>(c.v)) return "DropConstraint";
      // Whatever is neither a create nor a drop is named as a show, so a further kind of
      // constraint command would take this name silently.
      return "ShowConstraints";
    }
  };
  return std::visit(Visit{}, command.v);
}

struct LabelOf {
  // Visits the inner variant with this same object, so a nested clause gets the name of what it
  // holds.
  std::string operator()(const Clause& c) const { return std::visit(*this, c.v); }
  std::string operator()(const MatchClause& c) const { return labelled("Match", c.patterns); }
  std::string operator()(const OptionalMatchClause& c) const { return labelled("OptionalMatch", c.match.patterns); }
  std::string operator()(const WhereClause&) const { return "Where"; }
  std::string operator()(const FilterClause&) const { return "Filter"; }
  std::string operator()(const ReturnClause&) const { return "Return"; }
  std::string operator()(const FinishClause&) const { return "Finish"; }
  std::string operator()(const WithClause&) const { return "With"; }
  std::string operator()(const OrderByClause&) const { return "OrderBy"; }
  std::string operator()(const SkipClause&) const { return "Skip"; }
  std::string operator()(const LimitClause&) const { return "Limit"; }
  std::string operator()(const UnwindClause&) const { return "Unwind"; }
  std::string operator()(const LoadCsvClause& c) const { return load_csv_label(c.with_headers); }
  std::string operator()(const UnionClause&) const { return "Union"; }
  std::string operator()(const CreateClause&) const { return "Create"; }
  std::string operator()(const SetClause&) const { return "Set"; }
  std::string operator()(const DeleteClause&) const { return "Delete"; }
  std::string operator()(const RemoveClause&) const { return "Remove"; }
  std::string operator()(const MergeClause&) const { return "Merge"; }
  std::string operator()(const ForeachClause&) const { return "Foreach"; }
  std::string operator()(const CallClause&) const { return "Call"; }
  std::string operator()(const SchemaCommand& c) const { return schema_label(c); }
  std::string operator()(const CallSubqueryClause&) const { return "CallSubquery"; }
};

}  // namespace

// Repeats are kept: a pattern with two Person nodes gives Person twice, so the result lists
// appearances and not distinct labels.
std::vector<std::string> clause_pattern_labels(const std::vector<Pattern>& patterns) {
  std::vector<std::string> labels;
  for (const Pattern& pattern : patterns) {
    for (const PatternElement& element : pattern.elements) {
      const auto* node = std::get_if<NodePattern>(&element.v);
      // Pattern elements other than nodes, such as relationships, are passed over, so their types
      // do not show up in the label.
      if (node == nullptr) continue;
      // The parser keeps the first alternative as `node_type` too; the list names them all.
      if (node->alt_labels) {
        labels.insert(labels.end(), node->alt_labels->begin(), node->alt_labels->end());
      } else if (node->node_type) {
        labels.push_back(*node->node_type);
      }
    }
  }
  return labels;
}

std::string clause_display_label(const Clause& clause) { return std::visit(LabelOf{}, clause.v); }

std::string clause_display_label(const PlanStep& step) {
  if (const KeptMatch match = step.kept_match())
    return labelled(match.optional() ? "OptionalMatch" : "Match", match->patterns);
  if (const KeptProjection projection = step.kept_projection()) return projection.returns() ? "Return" : "With";
  // WHERE and FILTER steps both keep a condition, so the first accessor finds either of them and
  // the second one tells them apart.
  if (step.kept_condition() != nullptr) return step.kept_where_condition() != nullptr ? "Where" : "Filter";
  if (step.kept_order()) return "OrderBy";
  if (step.kept_skip() != nullptr) return "Skip";
  if (step.kept_limit() != nullptr) return "Limit";
  if (step.kept_unwind()) return "Unwind";
  if (step.kept_call()) return "Call";
  if (const KeptLoadCsv load = step.kept_load_csv()) return load_csv_label(load->with_headers);
  if (step.kept_finish()) return "Finish";
  if (step.kept_call_subquery()) return "CallSubquery";
  if (const Clause* clause = step.clause()) return clause_display_label(*clause);
  // Reached only when every test above has failed, including the one for a plain clause; the fused
  // operator then supplies its own label.
  return step.visit_fused([](const auto& fused) { return fused.label(); });
}

}  // namespace tessel::graph::languages::cypher::statement
