#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The YAML block that opens every skill document: what the skill is called, what it is about, when it is
// offered (`applies_when`) and how its body reaches the agent (`delivery`).
namespace ferrule::skills {

struct GraphPropertyCheck {
  std::string node_type;
  std::string prop_name;
  bool operator==(const GraphPropertyCheck&) const = default;
};

// Every condition present must hold; none present always holds.
struct AppliesWhen {
  std::optional<std::vector<std::string>> graph_has_node_type;
  std::optional<GraphPropertyCheck> graph_has_property;
  std::optional<std::string> tool_registered;
  std::optional<std::string> extension_enabled;
  bool operator==(const AppliesWhen&) const = default;
};

enum class Delivery { eager, lazy };
std::string_view delivery_text(Delivery delivery);

struct SkillFrontmatter {
  std::string name;
  std::string description;
  std::optional<std::map<std::string, std::string>> applies_to;  // informational only
  std::vector<std::string> references_tools;
  std::vector<std::string> references_arguments;
  std::vector<std::string> references_properties;
  bool auto_inject_hint = true;
  std::optional<AppliesWhen> applies_when;
  Delivery delivery = Delivery::lazy;
};

// Decodes the text between a document's `---` lines; unknown top-level keys are skipped with their whole
// value, unknown keys inside `applies_when` refuse. The error is the refusal text.
std::expected<SkillFrontmatter, std::string> decode_skill_frontmatter(std::string_view text);

}  // namespace ferrule::skills
