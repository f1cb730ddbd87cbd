#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "server/protocol/session.hpp"
#include "server/workspace/workspace.hpp"

namespace ferrule::core {

// The local path a root's file URI names (percent-escapes decoded), or the reason it names none.
std::expected<std::string, std::string> file_uri_to_path(std::string_view uri);

bool client_advertises_roots(const protocol::PeerRecord& record);
bool client_advertises_roots_list_changed(const protocol::PeerRecord& record);

// Whether `MethodServer::handle_notification` acts on the method at all: a transport drops the others as it
// reads them.
bool handles_notification(std::string_view method);

// Asks the client for its roots and adopts the first usable one; reports only through the log.
void refresh_client_roots(workspace::Workspace& workspace, protocol::ClientChannel& channel, std::string_view trigger);

}  // namespace ferrule::core
