/*
 * Finds the protocol version that applies to a request, and calls the request legacy when that
 * version is not a current one.
 */
#include "server/core/request_version.hpp"

#include "server/protocol/versions.hpp"

namespace ferrule::core {

std::optional<std::string> effective_version(const protocol::RequestContext& context) {
  if (context.meta.is_object()) {
    const auto it = context.meta.find(protocol::kMetaProtocolVersion);
    // A version that is not a string is passed over in favour of the session's.
    if (it != context.meta.end() && it->is_string()) return it->get<std::string>();
  }
  if (context.session == nullptr) return std::nullopt;
  return context.session->initialized_version();
}

bool is_legacy_request(const protocol::RequestContext& context) {
  return !protocol::is_current_version(effective_version(context));
}

}  // namespace ferrule::core
