/*
 * Keeps the registered embedder, hashes source texts and runs a checked generation of vectors. The
 * holder guards its factory, the made embedder and the name with one mutex, and creates the
 * embedder on the first get. Generation loads the embedder, asks for vectors batch by batch and
 * releases it through a scope guard. It tests the deadline and the cancel flag between those
 * calls.
 */
#include "graph/embeddings/text_embedder.hpp"

#include <cmath>

namespace tessel::graph::embeddings {

void EmbedderHolder::register_factory(Factory factory, std::optional<std::string> model_name) {
  std::lock_guard lock(mutex_);
  factory_ = std::move(factory);
  made_.reset();
  model_name_ = std::move(model_name);
}

void EmbedderHolder::register_embedder(std::shared_ptr<TextEmbedder> embedder, std::optional<std::string> model_name) {
  std::lock_guard lock(mutex_);
  // Without a factory, get can only return the embedder given here.
  factory_ = nullptr;
  made_ = std::move(embedder);
  model_name_ = std::move(model_name);
}

void EmbedderHolder::clear() {
  std::lock_guard lock(mutex_);
  factory_ = nullptr;
  made_.reset();
  model_name_.reset();
}

bool EmbedderHolder::registered() const {
  std::lock_guard lock(mutex_);
  return made_ != nullptr || static_cast<bool>(factory_);
}

std::optional<std::string> EmbedderHolder::model_name() const {
  std::lock_guard lock(mutex_);
  // The factory is not run just to learn a name, so an unnamed factory registration reports none
  // until get has made the embedder.
  if (model_name_ || !made_) return model_name_;
  return made_->model_name();
}

// The lock is held while the factory runs, so concurrent first callers wait and share one
// embedder. The factory must not call back into this holder, because the mutex is not recursive.
std::expected<std::shared_ptr<TextEmbedder>, std::string> EmbedderHolder::get() {
  std::lock_guard lock(mutex_);
  if (made_ || !factory_) return made_;
  auto made = factory_();
  // made_ stays empty on failure, which is what lets the next call try again.
  if (!made) return std::unexpected(made.error());
  made_ = std::move(*made);
  return made_;
}

std::uint64_t text_source_hash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Reading bytes as unsigned matters: a signed 0xC3 would widen to a negative value and flip the
  // upper bits of the hash.
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::expected<void, std::string> check_generation_control(const GenerationControl& control,
                                                          std::string_view entity_word) {
  if (control.deadline) {
    const auto now = control.now ? control.now() : std::chrono::steady_clock::now();
    // Reaching the deadline exactly still passes; only a later time stops the work.
    if (now > *control.deadline)
      return std::unexpected(std::string(entity_word) + " embedding generation exceeded its deadline");
  }
  if (control.cancel != nullptr && control.cancel->load(std::memory_order_acquire) != 0) {
    return std::unexpected(std::string(entity_word) + " embedding generation was cancelled");
  }
  return {};
}

namespace {

// Calls release once on every way out after a successful load.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(TextEmbedder& embedder) : embedder_(embedder) {}
  // A copy would call release a second time for the same load.
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
  ~ReleaseOnExit() { embedder_.release(); }

 private:
  TextEmbedder& embedder_;
};

}  // namespace

std::expected<std::vector<GeneratedVector>, std::string> generate_relationship_embeddings(
    const GenerationControl& control, std::span<const GenerationItem> items, std::size_t batch_size,
    const std::function<std::string(std::uint32_t)>& describe, std::string_view entity_word) {
  const std::string word(entity_word);
  std::vector<GeneratedVector> out;
  // With nothing to embed the call succeeds even without an embedder or after a cancel.
  if (items.empty()) return out;
  if (auto stop = check_generation_control(control, word); !stop) return std::unexpected(stop.error());
  if (!control.embedder) return std::unexpected(word + " embedding generation requires a registered embedder");
  // A zero step would keep the batch loop from advancing.
  if (batch_size == 0) return std::unexpected("batch_size must be greater than zero");
  TextEmbedder& embedder = *control.embedder;
  if (auto loaded = embedder.load(); !loaded) return std::unexpected(loaded.error());
  // Declared after the load check, so a failed load is not released, while each later return is.
  ReleaseOnExit release(embedder);
  if (auto stop = check_generation_control(control, word); !stop) return std::unexpected(stop.error());
  const std::size_t dimension = embedder.dimension();
  if (dimension == 0) return std::unexpected("embedder declared dimension 0");
  out.reserve(items.size());
  std::vector<std::string> texts;
  for (std::size_t begin = 0; begin < items.size(); begin += batch_size) {
    // The last batch may be short: 10 items with batch_size 4 go out as 4, 4 and 2.
    const auto batch = items.subspan(begin, std::min(batch_size, items.size() - begin));
    if (auto stop = check_generation_control(control, word); !stop) return std::unexpected(stop.error());
    texts.clear();
    for (const auto& item : batch) texts.push_back(item.text);
    auto vectors = embedder.embed(texts);
    if (!vectors) return std::unexpected(vectors.error());
    // Tested again after the model answers, so vectors that arrive past the deadline or after a
    // cancel are discarded.
    if (auto stop = check_generation_control(control, word); !stop) return std::unexpected(stop.error());
    // This must precede the loop below, which indexes the answer by position in the batch.
    if (vectors->size() != batch.size()) {
      return std::unexpected("embedder returned " + std::to_string(vectors->size()) + " vectors for " +
                             std::to_string(batch.size()) + " " + word + " texts");
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      std::vector<float>& vector = (*vectors)[i];
      if (vector.size() != dimension) {
        return std::unexpected("embedder returned a " + std::to_string(vector.size()) + "-d vector for " + word + " " +
                               describe(batch[i].slot) + ", expected " + std::to_string(dimension));
      }
      for (float x : vector) {
        if (!std::isfinite(x)) {
          return std::unexpected("embedder returned a non-finite vector for " + word + " " + describe(batch[i].slot));
        }
      }
      // The vector is moved out only after its checks, and it keeps the hash of the text it was
      // made from.
      out.push_back({std::move(vector), batch[i].slot, batch[i].source_hash});
    }
  }
  return out;
}

}  // namespace tessel::graph::embeddings
