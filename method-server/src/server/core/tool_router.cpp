/*
 * Keeps the tool routes by name and turns a definition into the JSON form clients see. A name that
 * breaks the format is logged as a warning but still registered, and a later route under the same
 * name replaces the earlier one.
 */
#include "server/core/tool_router.hpp"

#include "server/support/logging.hpp"

namespace ferrule::core {
namespace {

// Gathers every problem instead of stopping at the first: "-a b" yields two, one for the space and
// one for the leading '-'. Length is counted in bytes.
std::vector<std::string> tool_name_problems(const std::string& name) {
  std::vector<std::string> problems;
  if (name.empty()) problems.emplace_back("the name is empty");
  if (name.size() > 128) problems.emplace_back("the name is longer than 128 characters");
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-' || c == '.';
    if (!allowed) {
      problems.emplace_back("the name holds characters other than letters, digits, '_', '-' and '.'");
      // One report is enough however many characters are wrong.
      break;
    }
  }
  // The empty check comes first because front() and back() are undefined on an empty string.
  if (!name.empty() && (name.front() == '-' || name.front() == '.' || name.back() == '-' || name.back() == '.')) {
    problems.emplace_back("the name begins or ends with '-' or '.'");
  }
  return problems;
}

}  // namespace

nlohmann::json ToolDefinition::to_json() const {
  nlohmann::json tool = nlohmann::json::object();
  tool["name"] = name;
  if (description) tool["description"] = *description;
  // `inputSchema` is written even when none is set, as an empty object, unlike the description and
  // output schema, which are left out.
  tool["inputSchema"] = input_schema ? *input_schema : nlohmann::json::object();
  if (output_schema) tool["outputSchema"] = *output_schema;
  return tool;
}

void ToolRouter::insert(ToolRoute route) {
  // A copy, because the route that holds the name is moved into the map below.
  const std::string name = route.definition.name;
  if (const auto problems = tool_name_problems(name); !problems.empty()) {
    constexpr std::string_view target = "ferrule::server::server";
    log::emit(log::Level::warn, target, "tool name " + name + " does not follow the MCP tool-name format");
    for (const std::string& problem : problems) log::emit(log::Level::warn, target, "  " + problem);
    log::emit(log::Level::warn, target, "registering the tool anyway; some clients may refuse it");
  }
  routes_.insert_or_assign(name, std::move(route));
}

std::optional<ToolRoute> ToolRouter::remove(const std::string& name) {
  // Extracting the node lets the route be moved out to the caller rather than copied.
  auto node = routes_.extract(name);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

// The pointer refers into the map, so it holds only until that entry is removed or the router is
// destroyed.
const ToolRoute* ToolRouter::find(const std::string& name) const {
  const auto it = routes_.find(name);
  return it == routes_.end() ? nullptr : &it->second;
}

std::string join_with_blank_line(std::string text, const std::optional<std::string>& extra) {
  // An empty extra counts as absent, so no stray blank line trails the text.
  if (!extra || extra->empty()) return text;
  return text + "\n\n" + *extra;
}

}  // namespace ferrule::core
