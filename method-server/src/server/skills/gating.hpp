#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/skills/resolution.hpp"

// Whether a resolved skill is offered: its `applies_when` conditions evaluated against the registered tools,
// the enabled extensions and, through the embedding server's gate context, the served graph.
namespace ferrule::skills {

enum class PredicateOutcome { pass, fail, undecided };

using NodeTypeCondition = std::vector<std::string>;
using GraphCondition = std::variant<NodeTypeCondition, GraphPropertyCheck>;

// Answers the graph conditions; none when it cannot. Called without any router lock held, possibly from
// several threads at once.
class SkillGateContext {
 public:
  virtual ~SkillGateContext() = default;
  virtual std::optional<bool> evaluate_graph_condition(const GraphCondition& condition) const = 0;
};

struct ConditionReport {
  std::vector<std::pair<std::string, PredicateOutcome>> outcomes;
  bool all_passed = true;
};

std::vector<std::string> sorted_skill_names(const ResolvedSkills& skills);

// `extensions` is the manifest's `extensions` object (null or false values count as disabled).
ConditionReport evaluate_applies_when(const ResolvedSkills& skills, const SkillFrontmatter& frontmatter,
                                      const std::set<std::string>& registered_tools, const nlohmann::json& extensions);

}  // namespace ferrule::skills
