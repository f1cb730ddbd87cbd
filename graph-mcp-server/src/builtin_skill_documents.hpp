#pragma once

#include <string>
#include <utility>
#include <vector>

// The methodology documents the graph server ships for its own tools: YAML front matter between two lines of
// three hyphens, then a markdown body written for agents.
namespace tessel::mcp {

struct BuiltinSkillDocument {
  std::string name;
  std::string text;
};

// What the served graph and mode decide about which documents are handed over; each document's own
// `applies_when` is evaluated again by the skill resolution.
struct BuiltinSkillConditions {
  bool vault_mode = false;
  bool code_graph = false;   // the served graph has `Function` or `Class` nodes
  bool recipes = false;      // the recipe routes are registered
};

// In the order the skill layer lists them: cypher_query, graph_overview, save_graph, fetch_images,
// vault_authoring, read_code_source, explore, code_graph_analysis, code_graph_views, recipe_queries.
const std::vector<BuiltinSkillDocument>& builtin_skill_documents();

// The documents offered under `conditions`, by name and text, in that order.
std::vector<std::pair<std::string, std::string>> offered_builtin_skills(const BuiltinSkillConditions& conditions);

}  // namespace tessel::mcp
