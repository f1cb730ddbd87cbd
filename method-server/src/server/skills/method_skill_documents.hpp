#pragma once

#include "server/skills/resolution.hpp"

// The library's own skill documents for the tools it serves itself: `grep`, `read_source`, `list_source`,
// `github_issues` and `repo_management`. The last two apply only where their tool is registered.
namespace ferrule::skills {

// `layers` with the five documents appended to its built-in list, in that order.
SkillLayers bundled_method_skills(SkillLayers layers);

}  // namespace ferrule::skills
