#include "codec/json/json_tree_release.hpp"

#include <nlohmann/json.hpp>

namespace tessel::codec::json {

namespace {

void release_levels(nlohmann::json& tree, unsigned depth) noexcept {
  if (!tree.is_structured() || depth == kReleasedDepth) return;
  if (tree.is_array()) {
    for (nlohmann::json& element : tree.get_ref<nlohmann::json::array_t&>()) release_levels(element, depth + 1);
  } else {
    for (auto& member : tree.get_ref<nlohmann::json::object_t&>()) release_levels(member.second, depth + 1);
  }
  // Every member is now a scalar or an empty array or object: destroying them allocates nothing.
  tree.clear();
}

}  // namespace

void release_json_tree(nlohmann::json& tree) noexcept { release_levels(tree, 0); }

}  // namespace tessel::codec::json
