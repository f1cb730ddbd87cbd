/*
 * Tests the embedder extension from manifest text to a model that is unloaded when idle. The first
 * part checks which extensions.embedder blocks are refused and with what message. The second
 * drives LazyEmbedder through a counting factory, covering first use, concurrent use, failure,
 * retry and sweeping. The last part registers blocks with a recording host, checks the binding to
 * the engine, and runs the background sweeper on a clock moved by hand. The fakes count
 * constructions and record settings, and they are declared before the embedders that refer to
 * them, so that they outlive them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "embedder_extension.hpp"
#include "tools/state.hpp"

namespace tessel::mcp {
namespace {

struct EmbedderCase {
  const char* name;
  std::string manifest;
  // Compared with the whole message, so a case also shows which check spoke first.
  std::string error;  // empty: accepted
};
void PrintTo(const EmbedderCase& c, std::ostream* os) { *os << c.name; }

class EmbedderExtensionTest : public ::testing::TestWithParam<EmbedderCase> {};

TEST_P(EmbedderExtensionTest, ChecksTheBlockInOrder) {
  auto manifest = ferrule::manifest::parse_manifest_text(GetParam().manifest, "/srv/proj/workspace_mcp.yaml");
  ASSERT_TRUE(manifest) << manifest.error().display();
  // With no host and no state, a block that passes all its own checks still ends in the missing
  // host error, while a manifest without a block is accepted.
  const auto registered = register_embedder_extension(&*manifest, nullptr, nullptr);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(registered) << registered.error();
  } else {
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), GetParam().error);
  }
}

// A complete YAML line, put in front of an extensions line to get past the trust check.
const std::string kTrusted = "trust: {allow_embedder: true}\n";
// Starts with a space because it follows the quoted library name in the expected message.
const std::string kNoHost =
    " is a Python embedding library, but this server was started without a Python embedder host to construct it. "
    "Either start the server from Python with `vantrel._run_mcp_server(argv, embedder_host=host)`, whose "
    "`host(settings)` receives this block as JSON text and returns an object with `dimension` and `embed(texts)`, "
    "or remove extensions.embedder from the manifest.";

// Cooldown must be an integer in the YAML itself: 600.0 and "600" are refused although their value
// is whole. Load is case-sensitive. A model that is not text counts as missing, so model: 3 gives
// the "is required" message. A library that is not text is refused only at the host check, where a
// placeholder takes the place of its name.
INSTANTIATE_TEST_SUITE_P(
    Blocks, EmbedderExtensionTest,
    ::testing::Values(
        EmbedderCase{"no_block_even_when_trusted", kTrusted + "extensions: {csv_http_server: {}}\n", ""},
        EmbedderCase{"no_extensions", "name: x\n", ""},
        // The trust check comes first, before the block's own faults.
        EmbedderCase{"untrusted", "extensions: {embedder: {library: sentence_transformers}}\n",
                     "extensions.embedder is disabled unless the manifest explicitly sets trust.allow_embedder: true"},
        EmbedderCase{"untrusted_and_malformed", "trust: {allow_embedder: false}\nextensions: {embedder: 3}\n",
                     "extensions.embedder is disabled unless the manifest explicitly sets trust.allow_embedder: true"},
        EmbedderCase{"not_a_mapping", kTrusted + "extensions: {embedder: [a, 1]}\n",
                     "extensions.embedder must be a mapping (got: Array [String(\"a\"), Number(1)])"},
        EmbedderCase{"load_capitalised", kTrusted + "extensions: {embedder: {load: Lazy}}\n",
                     "extensions.embedder.load must be \"lazy\" or \"eager\" (got: \"Lazy\")"},
        EmbedderCase{"cooldown_fraction", kTrusted + "extensions: {embedder: {cooldown: 600.0}}\n",
                     "extensions.embedder.cooldown must be a non-negative integer number of seconds (got: 600.0)"},
        EmbedderCase{"cooldown_text", kTrusted + "extensions: {embedder: {cooldown: \"600\"}}\n",
                     "extensions.embedder.cooldown must be a non-negative integer number of seconds (got: \"600\")"},
        EmbedderCase{"cooldown_negative", kTrusted + "extensions: {embedder: {cooldown: -1}}\n",
                     "extensions.embedder.cooldown must be a non-negative integer number of seconds (got: -1)"},
        EmbedderCase{"compiled_in_without_model", kTrusted + "extensions: {embedder: {library: native, model: 3}}\n",
                     "extensions.embedder.model is required when extensions.embedder.library is \"native\""},
        EmbedderCase{"compiled_in_with_model", kTrusted + "extensions: {embedder: {library: native, model: m}}\n",
                     "extensions.embedder.library = \"native\" names an embedding library compiled into the server, "
                     "and this tessel-mcp-server build has none; name a Python embedding library instead (for "
                     "example `sentence-transformers`)"},
        // A sound block reaches the host check, which no server process of this build passes.
        EmbedderCase{"python_library", kTrusted + "extensions: {embedder: {library: sentence_transformers, "
                                                  "load: eager, cooldown: 0}}\n",
                     "extensions.embedder.library = \"sentence_transformers\"" + kNoHost},
        EmbedderCase{"library_not_text", kTrusted + "extensions: {embedder: {library: 12, factory: make}}\n",
                     "extensions.embedder.library = \"<a Python library>\"" + kNoHost}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp

namespace tessel::mcp {
namespace {

using Vectors = std::vector<std::vector<float>>;

// A model of dimension 3 that answers each text with its length; counts its calls.
class LengthModel final : public TextEmbedder {
 public:
  // Keeps a reference to the caller's counter, so the counter must outlive every model built on
  // it.
  explicit LengthModel(std::atomic<int>& embeds) : embeds_(embeds) {}
  std::expected<void, std::string> load() override { return {}; }
  std::size_t dimension() const override { return 3; }
  std::expected<Vectors, std::string> embed(std::span<const std::string> texts) override {
    // Counts calls, not texts: a call with two texts adds one.
    ++embeds_;
    Vectors out;
    // The first component is the length in bytes, so "ab" becomes {2, 1, 0} and "abcd" becomes {4,
    // 1, 0}; swapped or mixed answers would show.
    for (const std::string& text : texts) out.push_back({static_cast<float>(text.size()), 1.0f, 0.0f});
    return out;
  }
  void release() override {}
  std::optional<std::string> model_name() const override { return "length-3"; }

 private:
  std::atomic<int>& embeds_;
};

// Constructions counted; fails while `failing` is set.
struct CountingFactory {
  std::atomic<int> builds{0};
  std::atomic<int> embeds{0};
  // Read at each construction, so a test can switch between failure and success while the same
  // LazyEmbedder stays in use.
  std::atomic<bool> failing{false};

  LazyEmbedder::Factory factory() {
    // The lambda captures this, so the CountingFactory must neither move nor be destroyed while an
    // embedder can still call it.
    return [this]() -> EmbedderBuild {
      // Counted before the failure check, so failed attempts are included in builds.
      ++builds;
      if (failing) return std::unexpected(std::string("python embedder construction failed: ImportError: no lib"));
      return std::make_shared<LengthModel>(embeds);
    };
  }
};

const std::vector<std::string> kTexts{"ab", "abcd"};

TEST(LazyEmbedderTest, ConstructsOnFirstUseOnlyAndAnswersFromTheModel) {
  CountingFactory counted;
  LazyEmbedder lazy("python lib", std::chrono::seconds(600), counted.factory());
  // Creating the holder must not call the factory, since construction is meant to wait for the
  // first use.
  EXPECT_EQ(counted.builds, 0);
  EXPECT_FALSE(lazy.loaded());
  EXPECT_EQ(lazy.dimension(), 3u);  // a first look constructs
  EXPECT_EQ(lazy.model_name(), "length-3");
  auto vectors = lazy.embed(kTexts);
  ASSERT_TRUE(vectors) << vectors.error();
  EXPECT_EQ(*vectors, (Vectors{{2, 1, 0}, {4, 1, 0}}));
  // The dimension, the name and the vectors all came from the one model built by the first look.
  EXPECT_EQ(counted.builds, 1);
}

TEST(LazyEmbedderTest, ConcurrentFirstCallsConstructOnce) {
  CountingFactory counted;
  LazyEmbedder lazy("python lib", std::chrono::seconds(600), counted.factory());
  std::vector<std::expected<Vectors, std::string>> answers(8);
  std::vector<std::thread> callers;
  // Each thread writes only its own element of answers, which is never resized, so no lock is
  // needed; the joins make the writes visible before they are read.
  for (auto& answer : answers) callers.emplace_back([&] { answer = lazy.embed(kTexts); });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(counted.builds, 1);
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer) << answer.error();
    // A slot starts out as a success holding no vectors, so the size check is what proves that the
    // call filled it.
    EXPECT_EQ(answer->size(), 2u);
  }
}

TEST(LazyEmbedderTest, AFailedConstructionIsReportedEveryTimeAndRetried) {
  CountingFactory counted;
  counted.failing = true;
  LazyEmbedder lazy("python lib", std::chrono::seconds(600), counted.factory());
  const std::string message =
      "embedder construction failed (python lib): python embedder construction failed: ImportError: no lib";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto vectors = lazy.embed(kTexts);
    ASSERT_FALSE(vectors);
    EXPECT_EQ(vectors.error(), message);
    auto loaded = lazy.load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), message);
    // Both embed and load try to construct again after a failure, which makes two builds per pass:
    // 2 after the first and 4 after the second.
    EXPECT_EQ(counted.builds, 2 * attempt);
  }
  // With no successful construction to remember, the dimension reads 0 and the name is empty
  // instead of an error being raised.
  EXPECT_EQ(lazy.dimension(), 0u);
  EXPECT_EQ(lazy.model_name(), std::nullopt);
  counted.failing = false;
  // A past failure is not kept: the next call after the cause is gone builds the model and leaves
  // it loaded.
  EXPECT_TRUE(lazy.embed(kTexts));
  EXPECT_TRUE(lazy.loaded());
}

TEST(LazyEmbedderTest, AnIdleModelIsDroppedAndItsNameAndDimensionStayAnswerable) {
  CountingFactory counted;
  const std::chrono::seconds cooldown(30);
  LazyEmbedder lazy("python lib", cooldown, counted.factory());
  // Read before the model is used, so the sweep at this time below sees a moment no later than the
  // last use.
  const auto now = LazyEmbedder::Clock::now();
  EXPECT_FALSE(lazy.sweep(now + cooldown));  // nothing loaded
  ASSERT_TRUE(lazy.embed(kTexts));
  EXPECT_FALSE(lazy.sweep(now));  // not idle yet
  // Half the cooldown is 15 seconds, which leaves a wide margin for a slow test run before the
  // model would count as idle.
  EXPECT_FALSE(lazy.sweep(LazyEmbedder::Clock::now() + cooldown / 2));
  // The clock is read again after the last use, so the idle time is at least the full 30 seconds.
  EXPECT_TRUE(lazy.sweep(LazyEmbedder::Clock::now() + cooldown));
  EXPECT_FALSE(lazy.loaded());
  // Dimension and name are remembered from the dropped model; the build count of 1 below shows
  // that asking for them does not load it again.
  EXPECT_EQ(lazy.dimension(), 3u);
  EXPECT_EQ(lazy.model_name(), "length-3");
  EXPECT_EQ(counted.builds, 1);
  ASSERT_TRUE(lazy.embed(kTexts));  // rebuilt
  EXPECT_EQ(counted.builds, 2);
}

TEST(LazyEmbedderTest, AModelSomeoneHoldsIsNotDropped) {
  CountingFactory counted;
  const std::chrono::seconds cooldown(1);
  LazyEmbedder lazy("python lib", cooldown, counted.factory());
  // The result shares ownership of the model, as a call in progress would, and that must keep
  // sweep from dropping it.
  auto held = lazy.get_or_build();
  ASSERT_TRUE(held);
  const auto later = LazyEmbedder::Clock::now() + std::chrono::hours(1);
  EXPECT_FALSE(lazy.sweep(later));
  EXPECT_TRUE(lazy.loaded());
  // Gives up the outside reference, after which the same time that was refused above is enough to
  // drop the model.
  held->reset();
  EXPECT_TRUE(lazy.sweep(later));
}

struct TickCase {
  std::int64_t cooldown_seconds;
  std::int64_t tick_ms;
};
void PrintTo(const TickCase& c, std::ostream* os) {
  *os << "cooldown_seconds=" << c.cooldown_seconds << " tick_ms=" << c.tick_ms;
}

class CooldownTickTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(CooldownTickTest, IsAQuarterOfTheCooldownWithinItsBounds) {
  EXPECT_EQ(embedder_cooldown_tick(std::chrono::seconds(GetParam().cooldown_seconds)).count(), GetParam().tick_ms);
}

// A quarter of 13 seconds is 3250 ms, so the tick is not rounded to whole seconds. The cap of 10
// seconds is reached exactly at 40, since 39 still gives 9750. The huge last value must be capped
// too, without overflowing on the way.
INSTANTIATE_TEST_SUITE_P(Cooldowns, CooldownTickTest,
                         ::testing::Values(TickCase{1, 250}, TickCase{13, 3250}, TickCase{39, 9750},
                                           TickCase{40, 10'000}, TickCase{600, 10'000},
                                           TickCase{std::int64_t{1} << 40, 10'000}));

// A host that records the settings it was given and makes a LengthModel, or fails with `error`.
struct RecordingHost {
  // One entry per construction attempt, so its size also serves as the build count in the tests
  // below.
  std::vector<std::string> settings;
  std::atomic<int> embeds{0};
  std::optional<std::string> error;

  std::shared_ptr<PythonEmbedderHost> host() {
    return std::make_shared<PythonEmbedderHost>([this](const std::string& text) -> EmbedderBuild {
      // Recorded before the error is returned, so failed attempts leave an entry as well.
      settings.push_back(text);
      if (error) return std::unexpected(*error);
      return std::make_shared<LengthModel>(embeds);
    });
  }
};

// The result has three outcomes: an error, a success without a value when the manifest has no
// embedder block, and a success holding the registration. A manifest that does not parse comes
// back as an error too.
std::expected<std::optional<EmbedderRegistration>, std::string> register_text(const std::string& yaml,
                                                                               RecordingHost& host,
                                                                               tools::ServedGraphState* state) {
  auto manifest = ferrule::manifest::parse_manifest_text(yaml, "/srv/proj/workspace_mcp.yaml");
  if (!manifest) return std::unexpected(manifest.error().display());
  return register_embedder_extension(&*manifest, host.host(), state);
}

TEST(EmbedderRegistrationTest, LazyRegistrationConstructsNothingAndBindsTheEngine) {
  RecordingHost host;
  tools::ServedGraphState state;
  auto registered = register_text(kTrusted + "extensions: {embedder: {model: m, library: lib, factory: make}}\n",
                                  host, &state);
  ASSERT_TRUE(registered) << registered.error();
  ASSERT_TRUE(registered->has_value());
  EXPECT_TRUE(host.settings.empty());
  EXPECT_EQ((*registered)->embedder->label(), "python lib");
  // The block names no cooldown, so this is the default of 600 seconds.
  EXPECT_EQ((*registered)->embedder->cooldown(), std::chrono::seconds(600));
  EXPECT_NE((*registered)->cooldown, nullptr);
  ASSERT_NE(state.engine().embedder(), nullptr);
  auto bound = state.engine().embedder()->get();
  // Two checks: that the lookup gave a result, and that the pointer in it is set.
  ASSERT_TRUE(bound && *bound);
  EXPECT_EQ((*bound)->dimension(), 3u);  // the engine's embedder is the holder, which constructs now
  // The host receives the block as compact JSON with its keys sorted, whatever their order in the
  // YAML.
  EXPECT_EQ(host.settings, std::vector<std::string>{R"({"factory":"make","library":"lib","model":"m"})"});
  EXPECT_EQ(state.engine().embedder()->model_name(), "length-3");
}

TEST(EmbedderRegistrationTest, EagerRegistrationConstructsAtOnceAndZeroCooldownStartsNoSweeper) {
  RecordingHost host;
  auto registered = register_text(kTrusted + "extensions: {embedder: {load: eager, cooldown: 0}}\n", host, nullptr);
  ASSERT_TRUE(registered) << registered.error();
  ASSERT_TRUE(registered->has_value());
  // Holds just the keys written in the block; defaults are not filled in for the host.
  EXPECT_EQ(host.settings, std::vector<std::string>{R"({"cooldown":0,"load":"eager"})"});
  EXPECT_TRUE((*registered)->embedder->loaded());
  EXPECT_EQ((*registered)->embedder->label(), "python factory");
  // With a cooldown of 0 the model is never unloaded for being idle, so there is nothing for a
  // sweeper to do.
  EXPECT_EQ((*registered)->cooldown, nullptr);
}

TEST(EmbedderRegistrationTest, EagerRegistrationWithAFailingHostStopsStartUp) {
  RecordingHost host;
  host.error = "ModuleNotFoundError: No module named 'lib'";
  tools::ServedGraphState state;
  auto registered = register_text(kTrusted + "extensions: {embedder: {library: lib, load: eager}}\n", host, &state);
  ASSERT_FALSE(registered);
  // The host's bare error gains two prefixes on its way out, the outer one carrying the label that
  // names the library.
  EXPECT_EQ(registered.error(), "embedder construction failed (python lib): python embedder construction failed: "
                                "ModuleNotFoundError: No module named 'lib'");
  // A failed eager load must leave the engine without an embedder, not bound to one that could not
  // be built.
  EXPECT_EQ(state.engine().embedder(), nullptr);
}

TEST(EmbedderRegistrationTest, TheChecksBeforeTheHostStillComeFirst) {
  RecordingHost host;
  auto untrusted = register_text("extensions: {embedder: {library: lib}}\n", host, nullptr);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error(),
            "extensions.embedder is disabled unless the manifest explicitly sets trust.allow_embedder: true");
  auto none = register_text(kTrusted + "name: x\n", host, nullptr);
  // A missing block is a success without a registration, so callers have to check for the value
  // before using it.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_TRUE(host.settings.empty());
}

// A clock the test moves by hand; a sleeper on it wakes once it has been moved to or past its wake time.
class HandClock final : public IdleClock {
 public:
  // Far past any reading of the steady clock, so that a sweeper looking at the steady clock sees no idle time.
  static constexpr TimePoint kStart = TimePoint{} + std::chrono::hours(24 * 365 * 100);

  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // Runs on the sweeper's thread. Returns true once the clock has reached wake_at, and false when
  // a stop is requested before that.
  bool sleep_until(TimePoint wake_at, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    sleeping_until_ = wake_at;
    // Wakes a test waiting in sleeper_done, which looks at the wake time just stored.
    moved_.notify_all();
    const bool woke = moved_.wait(lock, stop, [&] { return now_ >= wake_at; });
    // Cleared on waking, so that while the sweeper works no old wake time can pass for a new
    // sleep.
    sleeping_until_.reset();
    return woke;
  }

  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
    moved_.notify_all();
  }

  // Waits until a sleeper has gone back to sleep past the current reading, that is, has done what it woke for.
  // The bound is only there so that a sweeper that never sleeps on this clock fails the test instead of hanging.
  bool sleeper_done() {
    std::unique_lock lock(mutex_);
    // The comparison must be strict. If the sleeper waits for 250 ms and the clock is moved to 250
    // ms, the stored time equals now_ until the thread has run, so the test goes on waiting until
    // the next wake time, 500 ms, is stored.
    return moved_.wait_for(lock, std::chrono::seconds(60),
                           [&] { return sleeping_until_.has_value() && *sleeping_until_ > now_; });
  }

 private:
  mutable std::mutex mutex_;
  // The _any variant is needed because its wait accepts a stop_token, which lets a stop request
  // end the sleep.
  std::condition_variable_any moved_;
  TimePoint now_ = kStart;
  std::optional<TimePoint> sleeping_until_;
};

TEST(EmbedderRegistrationTest, TheSweeperUnloadsAModelOnceItHasBeenIdleForTheCooldownOnTheGivenClock) {
  RecordingHost host;
  auto clock = std::make_shared<HandClock>();
  auto manifest = ferrule::manifest::parse_manifest_text(
      kTrusted + "extensions: {embedder: {library: lib, cooldown: 1}}\n", "/srv/proj/workspace_mcp.yaml");
  ASSERT_TRUE(manifest) << manifest.error().display();
  // The hand clock must time both the last use and the sweeps; a part still reading the steady
  // clock would see no idle time, and the model would stay loaded.
  auto registered = register_embedder_extension(&*manifest, host.host(), nullptr, clock);
  ASSERT_TRUE(registered && registered->has_value());
  const auto& embedder = (*registered)->embedder;
  ASSERT_TRUE(embedder->embed(kTexts));
  // The sweeper must be asleep before time moves. Otherwise it could work out its first wake time
  // from a clock already advanced, and the looks below would be off by one.
  ASSERT_TRUE(clock->sleeper_done());
  // A cooldown of one second is looked at every 250 ms: still loaded at the first three looks.
  for (int look = 1; look <= 3; ++look) {
    clock->advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(clock->sleeper_done()) << "look " << look;
    EXPECT_TRUE(embedder->loaded()) << "look " << look;
  }
  // The fourth step brings the idle time to 1000 ms, equal to the cooldown, which is already
  // enough to unload.
  clock->advance(std::chrono::milliseconds(250));
  ASSERT_TRUE(clock->sleeper_done());
  EXPECT_FALSE(embedder->loaded());
  EXPECT_EQ(embedder->dimension(), 3u);  // answered from the last construction
  EXPECT_EQ(host.settings.size(), 1u);
  ASSERT_TRUE(embedder->embed(kTexts));
  // Using the model after the unload calls the host a second time, whereas asking for its
  // dimension did not.
  EXPECT_EQ(host.settings.size(), 2u);
}

}  // namespace
}  // namespace tessel::mcp
