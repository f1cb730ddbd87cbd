#include "json_release/shared_json_tree.hpp"

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"

namespace vantrel::json_release {

namespace {

struct ReleasingDelete {
  void operator()(const nlohmann::json* tree) const noexcept {
    // The tree was made non-const by share_json_tree; only its last owner reaches here.
    auto* owned = const_cast<nlohmann::json*>(tree);
    release_json_tree(*owned);
    delete owned;
  }
};

}  // namespace

std::shared_ptr<const nlohmann::json> share_json_tree(nlohmann::json&& tree) {
  // Whatever is left in `tree` when this ends: a null once moved, the whole tree if the copy was refused.
  const JsonTreeRelease left(tree);
  auto* shared = new nlohmann::json(std::move(tree));
  // On a refused control block the pointer is handed to the deleter before the exception leaves.
  return std::shared_ptr<const nlohmann::json>(shared, ReleasingDelete{});
}

}  // namespace vantrel::json_release
