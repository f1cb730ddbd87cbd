#include "startup_banner.hpp"

namespace tessel::mcp {

namespace {

std::string mode_item(const Cli& cli) {
  if (cli.graph) return "graph [" + cli.graph->string() + "]";
  if (cli.source_root) return "source-root [" + cli.source_root->string() + "]";
  if (cli.watch) return "watch [" + cli.watch->string() + "]";
  return "bare";
}

}  // namespace

std::string startup_banner(const Cli& cli, tools::ServedGraphState& state, const std::optional<std::string>& mode) {
  std::string line = "tessel-mcp-server: mode: " + mode.value_or(mode_item(cli));
  if (const auto counts = state.active_overview()) {
    line += "; graph: " + std::to_string(counts->nodes) + " nodes, " + std::to_string(counts->edges) + " edges";
  }
  return line + "\n";
}

}  // namespace tessel::mcp
