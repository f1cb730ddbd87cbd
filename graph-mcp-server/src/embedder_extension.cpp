/*
 * Turns the manifest's `extensions.embedder` block into a text embedder that is built on demand
 * and dropped again when idle. `register_embedder_extension` validates the block, wraps the host
 * in a factory for a `LazyEmbedder`, starts the cooldown thread and binds the embedder to the
 * engine. Embedding calls get their model from `get_or_build`, while the cooldown thread calls
 * `sweep`; both work on the model pointer and last-use time guarded by `state_mutex_`.
 * `build_mutex_` queues builders and is taken before `state_mutex_`, never while holding it.
 */
#include "embedder_extension.hpp"

#include <algorithm>
#include <cstdint>
#include <pthread.h>
#include <shared_mutex>
#include <system_error>

#include "http/json_debug_form.hpp"
#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"
#include "tools/state.hpp"

namespace tessel::mcp {
namespace {

constexpr const char* kLogTarget = "embedder";
constexpr std::uint64_t kDefaultCooldownSeconds = 600;

std::int64_t whole_milliseconds(LazyEmbedder::Clock::duration elapsed) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

std::string no_python_host_text(const nlohmann::json& block) {
  const auto library = block.find("library");
  const bool named = library != block.end() && library->is_string();
  return "extensions.embedder.library = " +
         ferrule::support::quoted(named ? library->get<std::string>() : std::string("<a Python library>")) +
         " is a Python embedding library, but this server was started without a Python embedder host to construct "
         "it. Either start the server from Python with `vantrel._run_mcp_server(argv, embedder_host=host)`, whose "
         "`host(settings)` receives this block as JSON text and returns an object with `dimension` and "
         "`embed(texts)`, or remove extensions.embedder from the manifest.";
}

// Whole seconds: a JSON integer without sign; a fraction, a string or a negative number is refused.
std::optional<std::uint64_t> cooldown_seconds(const nlohmann::json& value) {
  // The JSON parser stores 600 as unsigned, but a value built in code from a signed integer is
  // not, hence the second test. 600.0 is a float and matches neither.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// "python {library}", or "python factory" when the block names no library as text.
std::string embedder_label(const nlohmann::json& block) {
  const auto library = block.find("library");
  return "python " + (library != block.end() && library->is_string() ? library->get<std::string>() : std::string("factory"));
}

// What `read_settings` yields once all its checks pass. The initial values stand for keys the
// block leaves out: lazy loading and a cooldown of 600 seconds.
struct EmbedderSettings {
  bool eager = false;
  std::chrono::seconds cooldown{kDefaultCooldownSeconds};
  std::string label;
  std::string text;  // the whole block as compact JSON, keys in ascending order
};

// Steps that need no host: the trust gate, the block's shape, its load mode and cooldown, the library refusals.
std::expected<EmbedderSettings, std::string> read_settings(const ferrule::manifest::WorkspaceManifest& manifest,
                                                           const nlohmann::json& block, bool has_host) {
  // Comes first, so an untrusted manifest gets this answer whatever shape its block has.
  if (!manifest.trust.allow_embedder) {
    return std::unexpected("extensions.embedder is disabled unless the manifest explicitly sets trust.allow_embedder: true");
  }
  if (!block.is_object()) {
    return std::unexpected("extensions.embedder must be a mapping (got: " + http::json_debug_form(block) + ")");
  }
  EmbedderSettings settings;
  if (const auto load = block.find("load"); load != block.end()) {
    // A JSON value that is not a string compares unequal to both words, so `load: true` is refused
    // here too.
    if (*load != "lazy" && *load != "eager") {
      return std::unexpected("extensions.embedder.load must be \"lazy\" or \"eager\" (got: " + load->dump() + ")");
    }
    settings.eager = *load == "eager";
  }
  if (const auto cooldown = block.find("cooldown"); cooldown != block.end()) {
    const auto seconds = cooldown_seconds(*cooldown);
    // Longer cooldowns would overflow the clock's arithmetic; over a century, unloading is off in all but name.
    constexpr std::uint64_t kLongest = std::chrono::duration_cast<std::chrono::seconds>(LazyEmbedder::Clock::duration::max()).count() / 2;
    if (!seconds) {
      return std::unexpected("extensions.embedder.cooldown must be a non-negative integer number of seconds (got: " +
                             cooldown->dump() + ")");
    }
    // The minimum is taken on the unsigned value before the cast, so a number above the signed
    // range becomes `kLongest` instead of a negative cooldown.
    settings.cooldown = std::chrono::seconds(static_cast<std::int64_t>(std::min(*seconds, kLongest)));
  }
  // This library ends in an error on both paths, and ahead of the host test, so the message is the
  // same with or without a Python host.
  if (const auto library = block.find("library"); library != block.end() && *library == kCompiledInEmbedderLibrary) {
    const auto model = block.find("model");
    if (model == block.end() || !model->is_string()) {
      return std::unexpected(std::string("extensions.embedder.model is required when extensions.embedder.library is \"") +
                             kCompiledInEmbedderLibrary + "\"");
    }
    return std::unexpected(std::string("extensions.embedder.library = \"") + kCompiledInEmbedderLibrary +
                           "\" names an embedding library compiled into the server, and this tessel-mcp-server build "
                           "has none; name a Python embedding library instead (for example `sentence-transformers`)");
  }
  if (!has_host) return std::unexpected(no_python_host_text(block));
  try {
    // The strict handler throws on strings that are not valid UTF-8; the catch turns that into a
    // start-up error instead of letting the exception escape.
    settings.text = block.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string("serializing extensions.embedder failed: ") + error.what());
  }
  settings.label = embedder_label(block);
  return settings;
}

// Makes every statement the state's engine runs embed through `embedder`; graphs made active later run on the
// same engine, so they are bound too.
void bind_to_state(tools::ServedGraphState& state, const std::shared_ptr<LazyEmbedder>& embedder) {
  auto holder = std::make_shared<graph::engine::EmbedderHolder>();
  holder->register_embedder(embedder);
  state.engine().set_embedder(std::move(holder));
  // The lock is needed just to read `active()` for the log line. The engine has its embedder by
  // then, with or without an active graph.
  std::shared_lock lock(state.active_mutex());
  if (!state.active()) {
    ferrule::log::emit(ferrule::log::Level::debug, "tools::state",
                       "embedder loaded before any graph is active; binding deferred");
  }
}

}  // namespace

// The lock is held for the whole construction, so embedders sharing one host are constructed one
// at a time.
EmbedderBuild PythonEmbedderHost::construct(const std::string& settings) {
  std::lock_guard lock(mutex_);
  return construct_(settings);
}

LazyEmbedder::LazyEmbedder(std::string label, std::chrono::seconds cooldown, Factory factory,
                           std::shared_ptr<IdleClock> clock)
    : label_(std::move(label)), cooldown_(cooldown), factory_(std::move(factory)), clock_(std::move(clock)) {}

// A live model is returned under `state_mutex_` alone. Otherwise callers queue on `build_mutex_`
// and look again once they hold it, so several simultaneous first calls run the factory once if it
// succeeds. A failure is not remembered: the next caller tries again. `state_mutex_` is free while
// the factory runs, so `loaded()` and `sweep()` do not wait for a slow build.
EmbedderBuild LazyEmbedder::get_or_build() const {
  {
    std::lock_guard state(state_mutex_);
    if (state_.model) {
      state_.last_used = clock_->now();
      return state_.model;
    }
  }
  std::lock_guard build(build_mutex_);
  bool first = false;
  {
    std::lock_guard state(state_mutex_);
    if (state_.model) {  // built by the caller this one queued behind
      state_.last_used = clock_->now();
      return state_.model;
    }
    // `constructed` stays true after a sweep, which is how a rebuild is told from the first build
    // in the log.
    first = !state_.constructed;
  }
  const auto started = clock_->now();
  EmbedderBuild made = factory_();
  // A host may report success with a null model; as an error it takes the failure path below
  // rather than being dereferenced for its dimension.
  if (made && *made == nullptr) made = std::unexpected(std::string("the host returned no model"));
  if (!made) {
    std::string message = "embedder construction failed (" + label_ + "): " + made.error();
    ferrule::log::emit(ferrule::log::Level::error, kLogTarget, message);
    return std::unexpected(std::move(message));
  }
  ferrule::log::emit(ferrule::log::Level::info, kLogTarget,
                     first ? "built embedder on first use" : "rebuilt embedder after cooldown",
                     {{"embedder", label_}, {"elapsed_ms", std::to_string(whole_milliseconds(clock_->now() - started))}});
  // Both are asked of the model before the state lock is taken, then stored beside it, so that
  // they can still be answered after the model has been unloaded.
  std::size_t dimension = (*made)->dimension();
  std::optional<std::string> name = (*made)->model_name();
  std::lock_guard state(state_mutex_);
  state_.constructed = true;
  state_.dimension = dimension;
  state_.model_name = std::move(name);
  state_.model = *made;
  state_.last_used = clock_->now();
  return made;
}

// The first question may construct the model, since its dimension is unknown until then. Later
// ones are answered from the stored values, even after an unload, and neither rebuild the model
// nor count as use that would delay its unloading. Empty means the construction failed.
std::optional<std::pair<std::optional<std::string>, std::size_t>> LazyEmbedder::model_info() const {
  const auto answer = [this]() -> std::optional<std::pair<std::optional<std::string>, std::size_t>> {
    std::lock_guard state(state_mutex_);
    if (!state_.constructed) return std::nullopt;
    return std::pair(state_.model_name, state_.dimension);
  };
  if (auto known = answer()) return known;
  if (!get_or_build()) return std::nullopt;
  return answer();
}

// Tells whether a model is in memory now, which turns false after a sweep although `model_info`
// still has its answer.
bool LazyEmbedder::loaded() const {
  std::lock_guard state(state_mutex_);
  return state_.model != nullptr;
}

std::expected<void, std::string> LazyEmbedder::load() {
  auto model = get_or_build();
  if (!model) return std::unexpected(std::move(model.error()));
  return (*model)->load();
}

// 0 means that the model could not be constructed.
std::size_t LazyEmbedder::dimension() const {
  auto info = model_info();
  return info ? info->second : 0;
}

std::optional<std::string> LazyEmbedder::model_name() const {
  auto info = model_info();
  return info ? info->first : std::nullopt;
}

std::expected<std::vector<std::vector<float>>, std::string> LazyEmbedder::embed(std::span<const std::string> texts) {
  auto model = get_or_build();
  if (!model) return std::unexpected(std::move(model.error()));
  auto vectors = (*model)->embed(texts);
  // Stamps the end of the work as well as its start. With a cooldown of 600 seconds, a call
  // lasting 700 would otherwise leave a model that is already overdue when it returns. During the
  // call the local `model` reference is what keeps `sweep` from dropping it.
  touch();
  return vectors;
}

// Forwards to a model that exists and never builds one. The pointer is copied under the lock and
// used outside it, so a slow release does not block other callers; the model itself stays in place
// until a sweep drops it.
void LazyEmbedder::release() {
  std::shared_ptr<TextEmbedder> model;
  {
    std::lock_guard state(state_mutex_);
    model = state_.model;
  }
  if (model) model->release();
  touch();
}

void LazyEmbedder::touch() const {
  std::lock_guard state(state_mutex_);
  state_.last_used = clock_->now();
}

// Drops the model once it has been idle for the cooldown: last used at second 1000 with a cooldown
// of 600, it survives a sweep at 1599 and goes at 1600. A use count of 1 means that no call holds
// it, and the count cannot rise meanwhile because new references are copied from the state under
// this same mutex. A host that keeps its own reference therefore prevents unloading.
bool LazyEmbedder::sweep(Clock::time_point now) {
  std::shared_ptr<TextEmbedder> dropped;
  Clock::duration idle{};
  {
    std::lock_guard state(state_mutex_);
    // Another thread may stamp a use after `now` was read; idle time then stays zero instead of
    // going negative.
    if (state_.last_used && *state_.last_used < now) idle = now - *state_.last_used;
    if (!state_.model || state_.model.use_count() != 1 || idle < cooldown_) return false;
    dropped = std::move(state_.model);
  }
  dropped.reset();  // the last reference: the model is freed here, outside the lock
  ferrule::log::emit(ferrule::log::Level::info, kLogTarget, "unloaded idle embedder (rebuilds on next use)",
                     {{"embedder", label_},
                      {"idle_secs", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(idle).count())}});
  return true;
}

// A quarter of the cooldown, within the two bounds: 1 second gives 250 milliseconds, 8 seconds
// give 2 seconds, and from 40 seconds on it is 10 seconds. An expired model is thus noticed about
// one tick late at most, if the sweeps run on time.
std::chrono::milliseconds embedder_cooldown_tick(std::chrono::seconds cooldown) {
  constexpr std::chrono::milliseconds kShortest{10};
  constexpr std::chrono::milliseconds kLongest{10'000};
  // Compared in seconds first: a quarter of a cooldown of many years does not fit in milliseconds.
  if (cooldown >= std::chrono::seconds(40)) return kLongest;
  return std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(cooldown) / 4, kShortest, kLongest);
}

// The thread gets a weak reference, so it does not keep the embedder alive, and its own share of
// the clock, which it needs for sleeping when it holds no embedder.
EmbedderCooldown::EmbedderCooldown(const std::shared_ptr<LazyEmbedder>& embedder, std::chrono::milliseconds tick)
    : thread_(run, std::weak_ptr<LazyEmbedder>(embedder), embedder->clock(), tick) {}

void EmbedderCooldown::run(std::stop_token stop, std::weak_ptr<LazyEmbedder> embedder,
                           std::shared_ptr<IdleClock> clock, std::chrono::milliseconds tick) {
  // The kernel keeps 15 characters of a thread name.
  pthread_setname_np(pthread_self(), "embed-cooldown");
  // Ends when the sleep reports false or the embedder is gone. `held` lasts for one round only, so
  // no strong reference is kept during the sleep.
  while (clock->sleep_until(clock->now() + tick, stop)) {
    const std::shared_ptr<LazyEmbedder> held = embedder.lock();
    if (!held) return;
    held->sweep(clock->now());
  }
}

// An empty optional means the manifest asks for no embedder, which is not an error; an unexpected
// value means that it asks for one that cannot be provided.
std::expected<std::optional<EmbedderRegistration>, std::string> register_embedder_extension(
    const ferrule::manifest::WorkspaceManifest* manifest, std::shared_ptr<PythonEmbedderHost> host,
    tools::ServedGraphState* state, std::shared_ptr<IdleClock> clock) {
  if (manifest == nullptr || !manifest->extensions.is_object()) return std::nullopt;
  const auto found = manifest->extensions.find("embedder");
  if (found == manifest->extensions.end()) return std::nullopt;
  auto settings = read_settings(*manifest, *found, host != nullptr);
  if (!settings) return std::unexpected(std::move(settings.error()));
  // The closure shares ownership of the host and owns the settings text, so rebuilds long after
  // start-up need neither the manifest nor the caller's pointer. The host is not null here,
  // because `read_settings` refuses a block without one.
  auto factory = [host, text = settings->text]() -> EmbedderBuild {
    auto made = host->construct(text);
    if (!made) return std::unexpected("python embedder construction failed: " + made.error());
    return made;
  };
  EmbedderRegistration registration;
  registration.embedder =
      std::make_shared<LazyEmbedder>(settings->label, settings->cooldown, std::move(factory), std::move(clock));
  // A cooldown of 0 turns unloading off by starting no thread. Were `sweep` to run with 0, it
  // would drop the model as soon as no call held it.
  if (settings->cooldown.count() != 0) {
    try {
      registration.cooldown =
          std::make_unique<EmbedderCooldown>(registration.embedder, embedder_cooldown_tick(settings->cooldown));
    } catch (const std::system_error& error) {
      // Failing to start the thread costs only the unloading, so registration goes on with a
      // warning.
      ferrule::log::emit(ferrule::log::Level::warn, kLogTarget,
                         std::string("embedder cooldown sweeper not started, model stays loaded: ") + error.what());
    }
  }
  if (settings->eager) {
    // Eager loading brings a construction failure forward to start-up, where it refuses the
    // registration; a lazy embedder reports it to the first call that needs the model.
    if (auto built = registration.embedder->get_or_build(); !built) return std::unexpected(std::move(built.error()));
    ferrule::log::emit(ferrule::log::Level::info, kLogTarget, "registered embedder (loaded at boot)",
                       {{"embedder", settings->label}});
  } else {
    ferrule::log::emit(ferrule::log::Level::info, kLogTarget, "registered embedder (loads on first use)",
                       {{"embedder", settings->label}});
  }
  // Bound last, so a failed eager build leaves the engine's embedder unchanged.
  if (state != nullptr) bind_to_state(*state, registration.embedder);
  return registration;
}

}  // namespace tessel::mcp
