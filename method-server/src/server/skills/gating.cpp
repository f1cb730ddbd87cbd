/*
 * Evaluates the applies_when conditions of a skill and reports each one with a label and an
 * outcome. Tool and extension conditions are answered from the arguments, graph conditions by the
 * gate context that travels with the resolved skills. ask turns the context's optional answer into
 * one of three outcomes, so that a graph question nobody can answer stays distinct from one
 * answered with no. A skill passes as a whole only if each of its conditions passes.
 */
#include "server/skills/gating.hpp"

#include "server/support/text_lists.hpp"

namespace ferrule::skills {
namespace {

// Undecided covers both a server without a gate context and a context that returns no answer.
PredicateOutcome ask(const SkillGateContext* context, const GraphCondition& condition) {
  if (context == nullptr) return PredicateOutcome::undecided;
  const auto answer = context->evaluate_graph_condition(condition);
  // Tests whether there is an answer, not what it says: an optional holding false goes on to the
  // next line and becomes a fail.
  if (!answer) return PredicateOutcome::undecided;
  return *answer ? PredicateOutcome::pass : PredicateOutcome::fail;
}

}  // namespace

std::vector<std::string> sorted_skill_names(const ResolvedSkills& skills) {
  std::vector<std::string> names;
  names.reserve(skills.skills.size());
  for (const auto& [name, skill] : skills.skills) names.push_back(name);  // std::map keeps byte order
  return names;
}

// Evaluates every condition that is set, in a fixed order and without stopping at the first
// failure, so the report can explain all the reasons a skill is held back.
ConditionReport evaluate_applies_when(const ResolvedSkills& skills, const SkillFrontmatter& frontmatter,
                                      const std::set<std::string>& registered_tools, const nlohmann::json& extensions) {
  ConditionReport report;
  // Without conditions the report has no outcomes and all_passed keeps its initial true, so the
  // skill is offered unconditionally.
  if (!frontmatter.applies_when) return report;
  const AppliesWhen& when = *frontmatter.applies_when;
  // Borrowed from skills, which keeps the context alive during this call. It may be null; ask
  // handles that.
  const SkillGateContext* context = skills.gate_context.get();
  if (when.graph_has_node_type) {
    report.outcomes.emplace_back("graph_has_node_type: " + support::quoted_list(*when.graph_has_node_type),
                                 ask(context, *when.graph_has_node_type));
  }
  if (when.graph_has_property) {
    report.outcomes.emplace_back(
        "graph_has_property: " + when.graph_has_property->node_type + "." + when.graph_has_property->prop_name,
        ask(context, *when.graph_has_property));
  }
  if (when.tool_registered) {
    report.outcomes.emplace_back("tool_registered: " + *when.tool_registered,
                                 registered_tools.contains(*when.tool_registered) ? PredicateOutcome::pass
                                                                                  : PredicateOutcome::fail);
  }
  if (when.extension_enabled) {
    // Starts as a fail, so extensions that are not an object and names that are not in it need no
    // branch of their own.
    PredicateOutcome outcome = PredicateOutcome::fail;
    if (extensions.is_object()) {
      const auto it = extensions.find(*when.extension_enabled);
      // Only null and false disable an extension. Other values enable it, even 0, an empty string
      // or an empty object, because the JSON library does not treat these as equal to false.
      if (it != extensions.end() && !it->is_null() && *it != nlohmann::json(false)) outcome = PredicateOutcome::pass;
    }
    report.outcomes.emplace_back("extension_enabled: " + *when.extension_enabled, outcome);
  }
  for (const auto& [label, outcome] : report.outcomes) {
    // Undecided counts against the skill just as a fail does: one pass and one undecided give
    // all_passed false. A caller that wants to treat the two differently has to read the outcomes.
    if (outcome != PredicateOutcome::pass) report.all_passed = false;
  }
  return report;
}

}  // namespace ferrule::skills
