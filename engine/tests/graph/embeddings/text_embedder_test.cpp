/*
 * Drives relationship embedding generation and the embedder holder with fake embedders, so no
 * model is needed. Items pass through in batches: load once, embed per batch, release once, and
 * the fake's call log proves that order on success, on failure, at a deadline and on cancellation.
 * The fake's hooks alter its output or move a test-owned clock or cancel flag during a call, which
 * places each event at an exact point without sleeping. The holder tests follow a factory from
 * registration through a failed attempt to a cached instance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graph/embeddings/text_embedder.hpp"
#include "graph/embeddings/vector_metric.hpp"

namespace tessel::graph::embeddings {
namespace {

// A deterministic embedder: each character trigram of the text adds 1 to the coordinate its FNV-1a hash picks.
// Texts sharing trigrams point the same way, so similarity is meaningful and the same on every machine.
std::vector<float> trigram_vector(const std::string& text, std::size_t dimension) {
  std::vector<float> v(dimension, 0.0f);
  // Padding gives even a one-letter text trigrams: "a" becomes four characters and yields two, one
  // ending and one centred on the letter. It also makes the start and end of a text count towards
  // similarity.
  const std::string padded = "  " + text + " ";
  // Writing the bound as i + 3 <= size avoids an unsigned subtraction that would wrap on short
  // input. The dimension must not be zero, because it is the divisor of the remainder.
  for (std::size_t i = 0; i + 3 <= padded.size(); ++i) v[text_source_hash(padded.substr(i, 3)) % dimension] += 1.0f;
  return v;
}

// Records the calls made to it, and can be told to misbehave.
class ScriptedEmbedder final : public TextEmbedder {
 public:
  // Only what dimension() reports. The vectors stay 16 long whatever is set here, so declaring 0
  // does not reach the remainder in trigram_vector.
  std::size_t declared = 16;
  std::optional<std::string> load_error;
  // Edits a finished batch in place before it is returned, so a test can break the count, a length
  // or a value.
  std::function<void(std::vector<std::vector<float>>&)> tamper;
  std::vector<std::string> calls;
  // Runs while embed is still in progress, so its effect is first visible to the generator when
  // the batch comes back.
  std::function<void()> after_embed;

  std::expected<void, std::string> load() override {
    // Logged before the error check, so a failed load still appears in the calls.
    calls.push_back("load");
    if (load_error) return std::unexpected(*load_error);
    return {};
  }
  std::size_t dimension() const override { return declared; }
  std::expected<std::vector<std::vector<float>>, std::string> embed(std::span<const std::string> texts) override {
    calls.push_back("embed " + std::to_string(texts.size()));
    std::vector<std::vector<float>> out;
    for (const auto& t : texts) out.push_back(trigram_vector(t, 16));
    if (tamper) tamper(out);
    if (after_embed) after_embed();
    return out;
  }
  void release() override { calls.push_back("release"); }
};

std::vector<GenerationItem> items(std::initializer_list<const char*> texts) {
  std::vector<GenerationItem> out;
  // Slots run 10, 11, 12 in input order. The failure messages below name them, so the start value
  // is part of the expected texts.
  std::uint32_t slot = 10;
  for (const char* t : texts) out.push_back({t, text_source_hash(t), slot++});
  return out;
}

// Leaves the cancel flag, deadline and clock at their defaults, for tests that need only an
// embedder.
GenerationControl control_of(std::shared_ptr<TextEmbedder> embedder) {
  GenerationControl control;
  control.embedder = std::move(embedder);
  return control;
}

// Supplies the wording for one relationship in error messages; slot 11 reads "(Doc
// id=11)-[:CITES]->(Doc id=1)".
std::string describe(std::uint32_t slot) { return "(Doc id=" + std::to_string(slot) + ")-[:CITES]->(Doc id=1)"; }

TEST(GenerationTest, EmbedsInBatchesInInputOrderAndReleasesOnce) {
  auto embedder = std::make_shared<ScriptedEmbedder>();
  const auto in = items({"graph database", "graph databases", "tomato soup", "hnsw index", "vector index"});
  const auto out = generate_relationship_embeddings(control_of(embedder), in, 2, describe);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 5u);
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ((*out)[i].slot, in[i].slot);
    EXPECT_EQ((*out)[i].source_hash, text_source_hash(in[i].text));
  }
  // Five items at batch size 2 make batches of 2, 2 and 1; the short last batch must not be
  // dropped or padded.
  EXPECT_EQ(embedder->calls, (std::vector<std::string>{"load", "embed 2", "embed 2", "embed 1", "release"}));
  const auto cos = [&](std::size_t a, std::size_t b) {
    const auto& x = (*out)[a].vector;
    const auto& y = (*out)[b].vector;
    return cosine_score(dot_product(x, y), l2_norm(x), l2_norm(y));
  };
  // The first two texts share 14 trigrams, while "tomato soup" shares none with the first and can
  // meet it only through colliding hash buckets. This also shows that the vectors were not swapped
  // between items.
  EXPECT_GT(cos(0, 1), cos(0, 2));
}

// Pairs one scripted fault with the exact message and call log it must produce.
struct FailureCase {
  std::string name;
  std::function<void(ScriptedEmbedder&)> arrange;
  std::string message;
  std::vector<std::string> calls;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GenerationFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GenerationFailureTest, StopsWithItsMessageAndReleasesAfterALoad) {
  auto embedder = std::make_shared<ScriptedEmbedder>();
  GetParam().arrange(*embedder);
  // Three items at batch size 2 would need a second call, so a log with one "embed 2" proves that
  // the first bad batch ends the run.
  const auto out = generate_relationship_embeddings(control_of(embedder), items({"a b c", "d e f", "g h i"}), 2, describe);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), GetParam().message);
  EXPECT_EQ(embedder->calls, GetParam().calls);
}

// Release pairs with a successful load: a load that fails is not followed by one, while a zero
// dimension, found after loading, is released without any embed.
INSTANTIATE_TEST_SUITE_P(
    Failures, GenerationFailureTest,
    ::testing::Values(
        FailureCase{"load_error", [](ScriptedEmbedder& e) { e.load_error = "model file missing"; }, "model file missing",
                    {"load"}},
        FailureCase{"dimension_zero", [](ScriptedEmbedder& e) { e.declared = 0; }, "embedder declared dimension 0",
                    {"load", "release"}},
        FailureCase{"too_many_vectors",
                    [](ScriptedEmbedder& e) { e.tamper = [](auto& out) { out.push_back(out.front()); }; },
                    "embedder returned 3 vectors for 2 relationship texts", {"load", "embed 2", "release"}},
        FailureCase{"wrong_length", [](ScriptedEmbedder& e) { e.tamper = [](auto& out) { out[1].pop_back(); }; },
                    "embedder returned a 15-d vector for relationship (Doc id=11)-[:CITES]->(Doc id=1), expected 16",
                    {"load", "embed 2", "release"}},
        FailureCase{"infinite_component",
                    [](ScriptedEmbedder& e) {
                      // The vector keeps its 16 coordinates, so the length check passes and the
                      // finiteness check has to catch it. Position 0 of the batch is slot 10, the
                      // one the message names.
                      e.tamper = [](auto& out) { out[0][3] = std::numeric_limits<float>::infinity(); };
                    },
                    "embedder returned a non-finite vector for relationship (Doc id=10)-[:CITES]->(Doc id=1)",
                    {"load", "embed 2", "release"}}),
    [](const auto& info) { return info.param.name; });

TEST(GenerationTest, DeadlineAndCancellationStopBetweenCalls) {
  auto embedder = std::make_shared<ScriptedEmbedder>();
  // The deadline equals the clock's first reading, and the run still loads and embeds once, so a
  // time equal to the deadline is not yet past it.
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  auto clock_now = start;
  GenerationControl control{embedder, nullptr, start, [&] { return clock_now; }};
  // Each embed costs one second of test time, so the deadline has passed before the second of
  // three batches.
  embedder->after_embed = [&] { clock_now += std::chrono::seconds(1); };
  const auto in = items({"a", "b", "c"});
  auto out = generate_relationship_embeddings(control, in, 1, describe);
  EXPECT_EQ(out.error(), "relationship embedding generation exceeded its deadline");
  EXPECT_EQ(embedder->calls, (std::vector<std::string>{"load", "embed 1", "release"}));

  embedder->calls.clear();
  clock_now = start + std::chrono::seconds(5);  // already past: refused before load
  out = generate_relationship_embeddings(control, in, 1, describe);
  EXPECT_EQ(out.error(), "relationship embedding generation exceeded its deadline");
  EXPECT_TRUE(embedder->calls.empty());

  std::atomic<std::uint8_t> cancel{0};
  embedder->calls.clear();
  // Replaces the hook that moved the clock, leaving cancellation as the sole reason to stop. The
  // flag is raised during the batch of 2, so the remaining item is not embedded and the finished
  // vectors are not returned.
  embedder->after_embed = [&] { cancel = 1; };
  GenerationControl cancellable{embedder, &cancel, std::nullopt, nullptr};
  out = generate_relationship_embeddings(cancellable, in, 2, describe);
  EXPECT_EQ(out.error(), "relationship embedding generation was cancelled");
  EXPECT_EQ(embedder->calls, (std::vector<std::string>{"load", "embed 2", "release"}));
}

TEST(GenerationTest, NoItemsTouchNothingAndMissingEmbedderOrBatchSizeAreRefused) {
  auto embedder = std::make_shared<ScriptedEmbedder>();
  // Batch size 0 is accepted here, which shows that an empty input returns before the batch size
  // is checked.
  EXPECT_TRUE(generate_relationship_embeddings(control_of(embedder), {}, 0, describe)->empty());
  EXPECT_TRUE(embedder->calls.empty());
  EXPECT_EQ(generate_relationship_embeddings(GenerationControl{}, items({"a"}), 4, describe).error(),
            "relationship embedding generation requires a registered embedder");
  EXPECT_EQ(generate_relationship_embeddings(control_of(embedder), items({"a"}), 0, describe).error(),
            "batch_size must be greater than zero");
}

TEST(EmbedderHolderTest, MakesTheEmbedderOnFirstUseAndRetriesAFailedFactory) {
  EmbedderHolder holder;
  EXPECT_FALSE(holder.registered());
  // With no factory registered, get() succeeds with a null pointer rather than an error, so a
  // caller has to test the pointer as well.
  EXPECT_EQ(holder.get().value(), nullptr);
  int made = 0;
  bool fail = true;
  holder.register_factory(
      [&]() -> std::expected<std::shared_ptr<TextEmbedder>, std::string> {
        ++made;
        // The factory captures fail by reference, so flipping it later changes the outcome without
        // registering again.
        if (fail) return std::unexpected("no model");
        return std::make_shared<CallableEmbedder>(
            8, [](std::span<const std::string> texts) -> std::expected<std::vector<std::vector<float>>, std::string> {
              std::vector<std::vector<float>> out;
              for (const auto& t : texts) out.push_back(trigram_vector(t, 8));
              return out;
            });
      },
      "trigram-8");
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(holder.registered());
  EXPECT_EQ(holder.get().error(), "no model");
  fail = false;
  const auto first = holder.get().value();
  const auto second = holder.get().value();
  // Three calls of get() follow registration: the first fails, the second makes the embedder and
  // the third reuses it. A failure is therefore not remembered, while a success is.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->dimension(), 8u);
  EXPECT_EQ(holder.model_name(), "trigram-8");
  holder.clear();
  EXPECT_FALSE(holder.registered());
}

// FNV-1a xors the byte in before multiplying; the reverse order is FNV-1 and gives another value
// for "a". The trigram buckets above depend on this hash too.
TEST(TextSourceHashTest, IsFnv1aOverTheBytes) {
  EXPECT_EQ(text_source_hash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(text_source_hash("a"), 0xaf63dc4c8601ec8cULL);
}

}  // namespace
}  // namespace tessel::graph::embeddings
