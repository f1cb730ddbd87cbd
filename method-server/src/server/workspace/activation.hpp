#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The contract between a workspace's activation and the program that builds graphs for it: the activation asks
// for a prepared build of a root, and publishes the new root only after committing what was prepared.
namespace ferrule::workspace {

// What an activation asks to have built.
struct BuildPlan {
  enum class Kind { working_tree, revisions, skip };
  Kind kind = Kind::working_tree;
  std::vector<std::string> revisions;  // only for `revisions`, in build order
};

struct ActivationRequest {
  std::filesystem::path root;
  std::string name;
  BuildPlan build;
  std::uint64_t request_id = 0;
};

// A build prepared but not yet served. `commit` is called at most once, with the workspace's state lock held
// for writing; it answers an optional note for the activation's text. Dropping it uncommitted discards the build.
struct PreparedActivation {
  std::function<std::expected<std::optional<std::string>, std::string>()> commit;
};

// A failed activation: what went wrong at the activation's level, and the error that caused it.
struct ActivationError {
  std::string message;
  std::optional<std::string> cause;
};

// Called without any workspace lock held; must not publish anything itself.
using ActivationTransaction = std::function<std::expected<PreparedActivation, std::string>(const ActivationRequest&)>;

// Activation hooks running on the calling thread. The root switch entry points refuse to run while it is
// non-zero: the hook's activation holds locks they would wait for.
std::uint32_t activation_hook_depth();

// Raises the depth for its lifetime; never lowers it below zero.
class ActivationHookScope {
 public:
  ActivationHookScope();
  ~ActivationHookScope();
  ActivationHookScope(const ActivationHookScope&) = delete;
  ActivationHookScope& operator=(const ActivationHookScope&) = delete;
};

}  // namespace ferrule::workspace
