#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/budget_preview.hpp"
#include "server/core/method_server.hpp"

namespace ferrule::core {

struct BudgetOutcome {
  nlohmann::json result;
  std::string status;  // "inline", "exempt" or "preview"
};

// Lets a result through whole, or retains it and answers a preview that fits the budget. A result with
// `deferred` rows goes out with them written; retained, it keeps them as they are and writes only those shown.
// With `written_text`, a preview's text is handed over there already escaped (fit_budget_preview).
BudgetOutcome apply_response_budget(MethodServer& server, const protocol::PeerRecord& session, const std::string& tool,
                                    nlohmann::json arguments, nlohmann::json result, const ResponseOptions& options,
                                    std::optional<DeferredMember> deferred = std::nullopt,
                                    std::optional<std::string>* written_text = nullptr);

struct ExpansionOutcome {
  protocol::RpcOutcome answer;
  std::uint64_t arguments_bytes = 0;
};

// The expansion tool: opens a retained result of the calling session, whole or a bounded slice at a time.
ExpansionOutcome run_expansion_tool(MethodServer& server, const protocol::PeerRecord& session,
                                    const std::optional<nlohmann::json>& arguments,
                                    std::optional<std::string>* written_text = nullptr);

}  // namespace ferrule::core
