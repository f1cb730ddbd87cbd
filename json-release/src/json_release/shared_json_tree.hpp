#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace vantrel::json_release {

// A tree held by several owners (a tool's schema, a session's record), any of which may be the last to let it
// go while memory is short: the last one takes it apart leaves first (release_json_tree) before destroying
// it, so that letting it go allocates nothing. A refused allocation while it is being shared releases the
// tree the same way and throws std::bad_alloc.
std::shared_ptr<const nlohmann::json> share_json_tree(nlohmann::json&& tree);

// The same for owners that may take the tree out, as a queued job hands its request on: whatever is left in
// it when the last owner lets go is released leaves first.
std::shared_ptr<nlohmann::json> share_json_tree_to_take(nlohmann::json&& tree);

}  // namespace vantrel::json_release
