#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "embedder_idle_clock.hpp"
#include "graph/engine/embedder.hpp"
#include "server/manifest/workspace_manifest.hpp"

// The manifest's `extensions.embedder` block, which attaches a text-embedding model to the server so that the
// query texts of its statements can be embedded. The server never constructs a model itself: the program that
// starts it inside a Python interpreter hands in a host that turns the block into a model, and without one a
// block that passes its checks is refused at start-up rather than leaving every text query to fail later.
namespace tessel::mcp {

namespace tools {
class ServedGraphState;
}

using graph::embeddings::TextEmbedder;
using EmbedderBuild = std::expected<std::shared_ptr<TextEmbedder>, std::string>;

// The `library` value that would select an embedding library compiled into the server; no build has one.
inline constexpr const char* kCompiledInEmbedderLibrary = "native";

// What the Python program starting the server provides: given the block as compact JSON text, a constructed
// model or an error message. Calls are serialised by the host's own lock.
class PythonEmbedderHost {
 public:
  using Construct = graph::engine::EmbedderConstructor;
  explicit PythonEmbedderHost(Construct construct) : construct_(std::move(construct)) {}
  EmbedderBuild construct(const std::string& settings);

 private:
  std::mutex mutex_;
  Construct construct_;
};

// A model constructed on first use and dropped again after it has been idle for the cooldown; the next use
// constructs it anew. At most one construction runs at a time (the build lock); the state lock is held only for
// short reads and writes, never across a construction or a call into the model. Lock order: build, then state.
// The name and dimension of the last construction stay answerable while the model is unloaded. Every time the
// holder notes or compares is a reading of `clock`.
class LazyEmbedder final : public TextEmbedder {
 public:
  using Factory = std::function<EmbedderBuild()>;
  using Clock = std::chrono::steady_clock;

  LazyEmbedder(std::string label, std::chrono::seconds cooldown, Factory factory,
               std::shared_ptr<IdleClock> clock = steady_idle_clock());

  const std::string& label() const { return label_; }
  std::chrono::seconds cooldown() const { return cooldown_; }
  const std::shared_ptr<IdleClock>& clock() const { return clock_; }

  // The loaded model, constructed now when it is not loaded; "embedder construction failed ({label}): {error}"
  // when the factory fails (logged each time; nothing is cached, so the next call tries again).
  EmbedderBuild get_or_build() const;
  // The model's name and dimension, constructing it only when it was never constructed; none when that fails.
  std::optional<std::pair<std::optional<std::string>, std::size_t>> model_info() const;
  bool loaded() const;

  std::expected<void, std::string> load() override;
  std::size_t dimension() const override;
  std::expected<std::vector<std::vector<float>>, std::string> embed(std::span<const std::string> texts) override;
  void release() override;
  std::optional<std::string> model_name() const override;

  // One look of the idle sweeper at `now`: drops the model when it has been idle for at least the cooldown and
  // nobody else holds it (a model inside an `embed` call is never dropped under it). True when it dropped it.
  bool sweep(Clock::time_point now);

 private:
  struct State {
    bool constructed = false;
    std::optional<std::string> model_name;
    std::size_t dimension = 0;
    std::optional<Clock::time_point> last_used;
    std::shared_ptr<TextEmbedder> model;
  };

  void touch() const;

  const std::string label_;
  const std::chrono::seconds cooldown_;
  const Factory factory_;
  const std::shared_ptr<IdleClock> clock_;
  // Constructing on first use changes no answer the holder gives, so the const reads may construct.
  mutable std::mutex build_mutex_;
  mutable std::mutex state_mutex_;
  mutable State state_;
};

// How often the sweeper looks: a quarter of the cooldown, within 10 milliseconds and 10 seconds.
std::chrono::milliseconds embedder_cooldown_tick(std::chrono::seconds cooldown);

// The thread that unloads an idle model: it sleeps a tick on the holder's clock, looks at the holder's reading
// of that clock, and so on. It holds the holder only weakly and ends at its first look after the holder is gone,
// or when this object is destroyed, which stops and joins it: no model is ever freed on a thread that outlives
// the server that made it.
class EmbedderCooldown {
 public:
  EmbedderCooldown(const std::shared_ptr<LazyEmbedder>& embedder, std::chrono::milliseconds tick);
  EmbedderCooldown(const EmbedderCooldown&) = delete;
  EmbedderCooldown& operator=(const EmbedderCooldown&) = delete;

 private:
  static void run(std::stop_token stop, std::weak_ptr<LazyEmbedder> embedder, std::shared_ptr<IdleClock> clock,
                  std::chrono::milliseconds tick);

  // Its destruction requests the stop, which ends the sleep at once, and joins.
  std::jthread thread_;
};

// What a registration leaves running: the holder (also registered with the state's engine) and its sweeper,
// which is absent for a cooldown of 0.
struct EmbedderRegistration {
  std::shared_ptr<LazyEmbedder> embedder;
  std::unique_ptr<EmbedderCooldown> cooldown;
};

// Nothing when the manifest attaches no embedder; otherwise the checks in order (trust first), the holder made
// on `clock` (and constructed now for `load: eager`) and registered as the embedder of every statement `state`
// runs. The error is the start-up error.
std::expected<std::optional<EmbedderRegistration>, std::string> register_embedder_extension(
    const ferrule::manifest::WorkspaceManifest* manifest, std::shared_ptr<PythonEmbedderHost> host,
    tools::ServedGraphState* state, std::shared_ptr<IdleClock> clock = steady_idle_clock());

}  // namespace tessel::mcp
