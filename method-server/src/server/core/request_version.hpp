#pragma once

#include <optional>
#include <string>

#include "server/protocol/session.hpp"

namespace ferrule::core {

// The version a request is judged by: the one in its own `_meta`, else the one named at `initialize`.
std::optional<std::string> effective_version(const protocol::RequestContext& context);
bool is_legacy_request(const protocol::RequestContext& context);

}  // namespace ferrule::core
