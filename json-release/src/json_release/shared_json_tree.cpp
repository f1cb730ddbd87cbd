#include "json_release/shared_json_tree.hpp"

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"

namespace vantrel::json_release {

namespace {

struct ReleasingDelete {
  // Only the last owner reaches here.
  void operator()(nlohmann::json* tree) const noexcept {
    release_json_tree(*tree);
    delete tree;
  }
};

}  // namespace

std::shared_ptr<nlohmann::json> share_json_tree_to_take(nlohmann::json&& tree) {
  // Whatever is left in `tree` when this ends: a null once moved, the whole tree if the copy was refused.
  const JsonTreeRelease left(tree);
  auto* shared = new nlohmann::json(std::move(tree));
  // On a refused control block the pointer is handed to the deleter before the exception leaves.
  return std::shared_ptr<nlohmann::json>(shared, ReleasingDelete{});
}

std::shared_ptr<const nlohmann::json> share_json_tree(nlohmann::json&& tree) {
  return share_json_tree_to_take(std::move(tree));
}

}  // namespace vantrel::json_release
