#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/tool_router.hpp"
#include "skill_layer_index.hpp"
#include "tools/state.hpp"

// What a bare `graph_overview` adds around the inventory: the manifest's prefix before it, the recipe catalogue
// line and the skills index after it, and the optional wipe of the export directory before it is built.
namespace tessel::mcp {

struct RecipeCatalogueSummary {
  std::size_t recipes = 0;
  std::size_t queries = 0;
  std::vector<std::string> names;
};

// Settled by the start-up before the first request is served and read-only afterwards.
struct OverviewContext {
  std::optional<std::filesystem::path> temp_dir;
  bool temp_cleanup = false;
  std::optional<std::string> prefix;
  std::optional<RecipeCatalogueSummary> catalogue;
  std::shared_ptr<const SkillsIndexSlot> skills_index;
};

// `<query-catalog recipes=".." queries=".." list-tool=".." run-tool=".." names=".."/>`.
std::string query_catalog_line(const RecipeCatalogueSummary& summary);

// The prefix, then each non-empty piece on a line of its own.
std::string compose_bare_overview(const OverviewContext& context, std::string overview);

// Empties `dir`, keeping the directory; sub-directories go whole, links are removed and never followed. A `dir`
// that is itself a symbolic link is left alone.
// Failures are logged and skipped. Returns how many entries were removed.
std::size_t wipe_temp_dir(const std::filesystem::path& dir);

// `graph_overview` with the bare-call additions of `context`.
ferrule::core::ToolRoute composed_overview_route(std::shared_ptr<tools::ServedGraphState> state,
                                                 std::shared_ptr<const OverviewContext> context);

}  // namespace tessel::mcp
