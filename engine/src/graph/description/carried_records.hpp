#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "graph/description/hint_syntax.hpp"

// The skills and recipe queries a graph carries, as the caller read them. The description sits below the layer
// that reads those records, so it takes them as plain data; a caller that gives none gets no section.
namespace tessel::graph::description {

struct CarriedSkill {
  std::string name;
  std::string description;
};

// One query of a recipe; the queries of one recipe share `recipe`.
struct CarriedRecipeQuery {
  std::string recipe;
  std::string name;
  std::string description;
};

struct CarriedRecords {
  std::vector<CarriedSkill> skills;
  std::vector<CarriedRecipeQuery> recipes;
};

// The skills section, then the recipes section (one line per recipe with its number of queries), each only when
// it has an entry. Hints are worded for a Python call or the command line; a tool-call caller serves skills and
// recipes through tools of its own, so it gets neither section.
void write_skills_and_recipes(std::string& out, const CarriedRecords& records, HintSyntax syntax);

// The first sentence of a description on one line when it ends within 160 bytes; otherwise the text cut at
// 160 bytes (never inside a character) and marked with "…".
std::string description_summary(std::string_view text);

}  // namespace tessel::graph::description
