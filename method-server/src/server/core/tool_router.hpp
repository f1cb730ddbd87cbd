#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/deferred_rows.hpp"
#include "server/core/response_options.hpp"
#include "server/protocol/rpc.hpp"
#include "server/protocol/session.hpp"

namespace ferrule::core {

class MethodServer;

// The MCP tool record as the server fills it: name, description and a shared, read-only input schema.
struct ToolDefinition {
  std::string name;
  std::optional<std::string> description;
  std::shared_ptr<const nlohmann::json> input_schema;
  std::shared_ptr<const nlohmann::json> output_schema;  // none of the server's own tools has one
  nlohmann::json to_json() const;
};

struct ToolCallContext {
  std::optional<nlohmann::json> arguments;  // the call's argument object, when it had one
  MethodServer& server;
  protocol::RequestContext& request;
  // Set by a route whose result leaves its rows to be written: the budget writes them, or the few it shows.
  std::optional<DeferredMember> deferred = std::nullopt;
  // What the caller asked of the response budget the result will be held to.
  ResponseOptions response = {};
};

// A route's call function yields a tool result object or a protocol error. It is shared by every copy of the
// router, so it must be safe to call from many requests at once.
using ToolCall = std::function<protocol::RpcOutcome(ToolCallContext&)>;

struct ToolRoute {
  ToolDefinition definition;
  std::shared_ptr<const ToolCall> call;
  // Set when the call itself ends its text with the calling session's skill notes (typed tools do), so that
  // registering the route does not wrap it in a second copy of them.
  bool adds_skill_notes = false;
};

// Tool name to route, and the names hidden from listing and calling. Held by the router state in a shared
// record that is copied before a change while someone else still holds it (copy-on-write).
class ToolRouter {
 public:
  // Replaces a route of the same name; a name outside the MCP tool-name format is inserted all the same, with
  // warnings in the log.
  void insert(ToolRoute route);
  std::optional<ToolRoute> remove(const std::string& name);
  const ToolRoute* find(const std::string& name) const;
  bool is_disabled(const std::string& name) const { return disabled_.contains(name); }
  bool has_enabled(const std::string& name) const { return find(name) != nullptr && !is_disabled(name); }
  const std::map<std::string, ToolRoute>& routes() const { return routes_; }
  void disable(const std::string& name) { disabled_.insert(name); }

 private:
  std::map<std::string, ToolRoute> routes_;
  std::set<std::string> disabled_;
};

// `text`, then a blank line and `extra` when there is one.
std::string join_with_blank_line(std::string text, const std::optional<std::string>& extra);

}  // namespace ferrule::core
