/*
 * Puts the source-reading tools on the method server's router and takes off those that the
 * configuration or the graph cannot support. The routes are registered first and removed by name
 * afterwards, so the withdrawing functions have an effect only once registration has run. The
 * decisions rest on two things: the server's source-roots provider, and the node types of the
 * active graph, read under its shared lock.
 */
#include "tools/code_source_tools.hpp"

#include <shared_mutex>

#include "server/support/logging.hpp"
#include "tools/explore.hpp"
#include "tools/fetch_images.hpp"
#include "tools/read_code_source.hpp"

namespace tessel::mcp::tools {
namespace {

constexpr std::string_view kCodeSourceLogTarget = "tessel_mcp_server::tools::code_source";

void remove_route(ferrule::core::MethodServer& server, const std::string& name) {
  server.change_router([&](ferrule::core::ToolRouter& router, auto&) { router.remove(name); });
}

bool graph_has_node_type(ServedGraphState& state, std::string_view type) {
  // Held over both the null check and the lookup, so the graph that was checked is the one that is
  // searched.
  std::shared_lock lock(state.active_mutex());
  return state.active() && graph::engine::has_node_of_type(*state.active()->graph, type);
}

}  // namespace

std::expected<void, std::string> register_code_source_tools(ferrule::core::MethodServer& server,
                                                            std::shared_ptr<ServedGraphState> state,
                                                            const std::optional<nlohmann::json>& fetch_images_block) {
  server.register_tool_route(read_code_source_route(state));
  server.register_tool_route(explore_route(state));
  // A bad block ends the call after the first two routes are registered, so on an error the server
  // is left with those but without fetch_images.
  auto caps = parse_fetch_images_caps(fetch_images_block);
  if (!caps) return std::unexpected(std::move(caps.error()));
  server.register_tool_route(fetch_images_route(*caps));
  // The tool hands out files behind `Image` nodes from a source root: without a root, or on a graph without any
  // such node (a code graph), it is withdrawn before any client lists it, and nothing about it is logged.
  const auto& provider = server.config().source_roots_provider;
  // The order matters: the provider is tested for null before it is asked for roots, and the graph
  // is locked and searched only if there is a root.
  if (!provider || provider->source_roots().empty() || !graph_has_node_type(*state, "Image")) {
    remove_route(server, "fetch_images");
  }
  return {};
}

bool code_graph_tools_useless(bool has_workspace, bool writable, ServedGraphState& state) {
  // With a workspace or write access the tools stay whatever the graph holds now, and the graph is
  // not looked at.
  if (has_workspace || writable) return false;
  return !graph_has_node_type(state, "Function") && !graph_has_node_type(state, "Class");
}

void unregister_code_graph_tools(ferrule::core::MethodServer& server) {
  remove_route(server, "explore");
  remove_route(server, "read_code_source");
}

void log_implied_source_root(std::string_view origin, const std::string& root) {
  ferrule::log::emit(ferrule::log::Level::info, kCodeSourceLogTarget, "source tools serve a source root nothing declared",
                     {{"origin", std::string(origin)}, {"source_root", root}});
}

void withdraw_source_tools_without_roots(ferrule::core::MethodServer& server) {
  // Only an absent provider counts here. One that exists but returns no roots keeps these tools,
  // whereas register_code_source_tools withdraws fetch_images in that case too.
  if (server.config().source_roots_provider) return;
  for (const char* name : {"read_source", "grep", "list_source", "read_code_source"}) remove_route(server, name);
  ferrule::log::emit(ferrule::log::Level::info, kCodeSourceLogTarget, "source tools not listed",
                     {{"reason", "no source root: declare `source_root` in the manifest beside the graph"}});
}

}  // namespace tessel::mcp::tools
