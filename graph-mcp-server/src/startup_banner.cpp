/*
 * Builds the text of the server's start-up log: one line for the mode and the active graph's size,
 * and one for the producer skills that are served. Both functions only return strings that already
 * end their line.
 */
#include "startup_banner.hpp"

#include <algorithm>
#include <variant>

namespace tessel::mcp {

namespace {

std::string mode_item(const Cli& cli) {
  // The first option set wins, so a command line with both a graph and a watch path shows the
  // graph.
  if (cli.graph) return "graph [" + cli.graph->string() + "]";
  if (cli.source_root) return "source-root [" + cli.source_root->string() + "]";
  if (cli.workspace) return "workspace [" + cli.workspace->string() + "]";
  if (cli.watch) return "watch [" + cli.watch->string() + "]";
  if (cli.vault) return "vault [" + cli.vault->string() + "]";
  return "bare";
}

}  // namespace

std::string startup_banner(const Cli& cli, tools::ServedGraphState& state, const std::optional<std::string>& mode) {
  std::string line = cli.program + ": mode: " + mode.value_or(mode_item(cli));
  // Without an active graph the line ends after the mode.
  if (const auto counts = state.active_overview()) {
    line += "; graph: " + std::to_string(counts->nodes) + " nodes, " + std::to_string(counts->edges) + " edges";
  }
  return line + "\n";
}

std::string producer_skills_banner_line(const std::vector<ferrule::core::AdvertisedSkill>& served,
                                        const std::vector<graph::recipes::SkillRecord>& producer) {
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (const auto& skill : served) {
    const auto* owned = std::get_if<ferrule::skills::OwnedSource>(&skill.source);
    // The advertised skill is matched by name to its record, which has the body to measure. One
    // without a record adds to neither figure, so count and bytes cover the same skills.
    if (owned == nullptr || owned->label != "producer") continue;
    const auto record = std::ranges::find(producer, skill.name, &graph::recipes::SkillRecord::name);
    if (record == producer.end()) continue;
    ++count;
    bytes += record->body.size();
  }
  if (count == 0) return {};
  return "producer skills: " + std::to_string(count) + " served (" + std::to_string(bytes) + " B)\n";
}

}  // namespace tessel::mcp
