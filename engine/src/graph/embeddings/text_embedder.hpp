#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The text embedder a host registers (a C++ callable here, a Python callable through the module) and the
// generation of vectors through it. No model is fetched by the engine: whatever computes vectors is the host's.
namespace tessel::graph::embeddings {

// The calls made to an embedder, in this order: load, dimension, embed (any number of batches), release (once
// after every successful load, on every way out).
class TextEmbedder {
 public:
  virtual ~TextEmbedder() = default;
  virtual std::expected<void, std::string> load() = 0;
  virtual std::size_t dimension() const = 0;
  virtual std::expected<std::vector<std::vector<float>>, std::string> embed(std::span<const std::string> texts) = 0;
  virtual void release() = 0;
  // The model's own name when it reports one; a name given at registration takes precedence.
  virtual std::optional<std::string> model_name() const { return std::nullopt; }
};

// An embedder made of a callable that turns a batch of texts into one vector per text.
class CallableEmbedder final : public TextEmbedder {
 public:
  using Embed = std::function<std::expected<std::vector<std::vector<float>>, std::string>(std::span<const std::string>)>;
  CallableEmbedder(std::size_t dimension, Embed embed) : dimension_(dimension), embed_(std::move(embed)) {}
  std::expected<void, std::string> load() override { return {}; }
  std::size_t dimension() const override { return dimension_; }
  std::expected<std::vector<std::vector<float>>, std::string> embed(std::span<const std::string> texts) override {
    return embed_(texts);
  }
  void release() override {}

 private:
  std::size_t dimension_;
  Embed embed_;
};

// The graph's registered embedder, made on first use: registering stores a factory and runs nothing; the
// first caller that needs vectors runs it, and later callers share what it made. A factory that fails is run
// again by the next caller. Registering again replaces the factory and drops what the old one made.
class EmbedderHolder {
 public:
  using Factory = std::function<std::expected<std::shared_ptr<TextEmbedder>, std::string>()>;

  void register_factory(Factory factory, std::optional<std::string> model_name = std::nullopt);
  void register_embedder(std::shared_ptr<TextEmbedder> embedder, std::optional<std::string> model_name = std::nullopt);
  void clear();
  bool registered() const;
  std::optional<std::string> model_name() const;
  // The embedder, made now when it was not yet; nullptr when none is registered; the factory's error.
  std::expected<std::shared_ptr<TextEmbedder>, std::string> get();

 private:
  mutable std::mutex mutex_;
  Factory factory_;
  std::shared_ptr<TextEmbedder> made_;
  std::optional<std::string> model_name_;
};

// 64-bit FNV-1a over the text's UTF-8 bytes: the source hash that lets unchanged text skip re-embedding.
std::uint64_t text_source_hash(std::string_view text);

// What stops a generation between embedder calls: a passed deadline, then a set cancel flag. `now` is the
// clock (steady by default), replaceable so that a deadline can be reached without waiting.
struct GenerationControl {
  std::shared_ptr<TextEmbedder> embedder;
  const std::atomic<std::uint8_t>* cancel = nullptr;  // set (non-zero) to stop
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::function<std::chrono::steady_clock::time_point()> now;
};

struct GenerationItem {
  std::string text;
  std::uint64_t source_hash = 0;
  std::uint32_t slot = 0;
};

struct GeneratedVector {
  std::vector<float> vector;
  std::uint32_t slot = 0;
  std::uint64_t source_hash = 0;
};

// "relationship embedding generation exceeded its deadline" or "relationship embedding generation was cancelled"
// (the entity word first).
std::expected<void, std::string> check_generation_control(const GenerationControl& control,
                                                          std::string_view entity_word = "relationship");

// Embeds the items' texts in batches of at most `batch_size` (callers refuse 0), checking every vector: the
// count per batch, the declared dimension and finite components. `describe(slot)` names an entity in the
// messages, which call it by `entity_word` ("relationship", or "node" for node stores). Stops at the first
// failure; vectors of earlier batches are dropped with the error.
std::expected<std::vector<GeneratedVector>, std::string> generate_relationship_embeddings(
    const GenerationControl& control, std::span<const GenerationItem> items, std::size_t batch_size,
    const std::function<std::string(std::uint32_t)>& describe, std::string_view entity_word = "relationship");

}  // namespace tessel::graph::embeddings
