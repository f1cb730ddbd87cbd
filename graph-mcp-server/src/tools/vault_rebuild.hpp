#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "server/core/tool_router.hpp"
#include "server/core/typed_tool.hpp"
#include "tools/state.hpp"
#include "vault/vault_build.hpp"

// `rebuild_graph`: build the served vault's graph from its notes now and answer the build report. Offered only
// in vault mode, on the vault the server was started on.
namespace tessel::mcp::tools {

// Where the vault producer leaves the report of its last build.
struct VaultReportSlot {
  std::mutex mutex;
  std::optional<vantrel::ingest::vault::VaultBuildReport> report;
};

ferrule::core::ToolOutcome rebuild_graph(ServedGraphState& state, const std::filesystem::path& root,
                                         VaultReportSlot& reports);

ferrule::core::ToolRoute rebuild_graph_route(std::shared_ptr<ServedGraphState> state, std::filesystem::path root,
                                             std::shared_ptr<VaultReportSlot> reports);

}  // namespace tessel::mcp::tools
