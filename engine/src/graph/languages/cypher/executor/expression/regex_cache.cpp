#include "graph/languages/cypher/executor/expression/regex_cache.hpp"

#include <re2/re2.h>

#include <mutex>
#include <optional>
#include <utility>

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

constexpr std::int64_t kCompiledSizeLimit = 2 * 1024 * 1024;

re2::StringPiece piece(std::string_view text) { return re2::StringPiece(text.data(), text.size()); }

// The map's own string view type, which this abseil build keeps apart from the standard one; looking a text up
// through it needs no key string.
absl::string_view key_view(std::string_view text) { return absl::string_view(text.data(), text.size()); }

Outcome<CompiledPattern> compile(std::string_view pattern) {
  re2::RE2::Options options;
  options.set_max_mem(kCompiledSizeLimit);
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(piece(pattern), options);
  if (!compiled->ok()) return fail(compiled->error());
  return CompiledPattern(std::move(compiled));
}

}  // namespace

Outcome<CompiledPattern> RegexCache::get(std::string_view pattern) {
  {
    std::shared_lock read(lock_);
    if (const auto it = by_text_.find(key_view(pattern)); it != by_text_.end()) return it->second;
  }
  compilations_.fetch_add(1, std::memory_order_relaxed);
  auto compiled = compile(pattern);
  if (!compiled) return compiled;
  std::unique_lock write(lock_);
  // Another thread may have compiled the same text meanwhile: the first insertion wins.
  if (const auto it = by_text_.find(key_view(pattern)); it != by_text_.end()) return it->second;
  while (by_text_.size() >= capacity_ && !order_.empty()) {
    by_text_.erase(order_.front());
    order_.pop_front();
  }
  order_.emplace_back(pattern);
  by_text_.emplace(std::string(pattern), *compiled);
  return compiled;
}

std::size_t RegexCache::size() const {
  std::shared_lock read(lock_);
  return by_text_.size();
}

Outcome<CompiledPattern> compiled_pattern(RegexCache* cache, std::string_view pattern) {
  return cache != nullptr ? cache->get(pattern) : compile(pattern);
}

StatementPatterns::~StatementPatterns() {
  for (auto& slot : slots_) delete slot.load(std::memory_order_relaxed);
}

template <class Match>
Outcome<bool> StatementPatterns::match_with(std::string_view pattern, Match match) {
  for (const auto& slot : slots_) {
    const Entry* entry = slot.load(std::memory_order_acquire);
    if (entry == nullptr) break;
    if (entry->pattern == pattern) return match(*entry->compiled);
  }
  auto compiled = compiled_pattern(engine_cache_, pattern);
  if (!compiled) return fail(std::move(compiled.error()));
  publish(pattern, *compiled);
  return match(**compiled);
}

void StatementPatterns::publish(std::string_view pattern, const CompiledPattern& compiled) {
  std::lock_guard hold(publishing_);
  for (auto& slot : slots_) {
    const Entry* entry = slot.load(std::memory_order_relaxed);
    if (entry != nullptr && entry->pattern == pattern) return;
    if (entry == nullptr) {
      slot.store(new Entry{std::string(pattern), compiled}, std::memory_order_release);
      return;
    }
  }
}

Outcome<bool> StatementPatterns::full_match(std::string_view pattern, std::string_view text) {
  return match_with(pattern, [&](const re2::RE2& compiled) { return re2::RE2::FullMatch(piece(text), compiled); });
}

Outcome<bool> StatementPatterns::search(std::string_view pattern, std::string_view text) {
  return match_with(pattern, [&](const re2::RE2& compiled) { return re2::RE2::PartialMatch(piece(text), compiled); });
}

Outcome<bool> regex_full_match(StatementPatterns* patterns, std::string_view pattern, std::string_view text) {
  // The pattern is compiled as written and anchored at both ends by the matcher. Wrapping its text in
  // "^(?:" ... ")$" instead would let a pattern such as "a)|(b" close the group early and match a mere
  // prefix or suffix, and would accept that unbalanced text as valid.
  std::optional<StatementPatterns> once;
  auto matched = (patterns != nullptr ? *patterns : once.emplace(nullptr)).full_match(pattern, text);
  if (!matched) return fail("Invalid regular expression '" + std::string(pattern) + "': " + matched.error());
  return matched;
}

Outcome<bool> regex_search(StatementPatterns* patterns, std::string_view pattern, std::string_view text) {
  std::optional<StatementPatterns> once;
  return (patterns != nullptr ? *patterns : once.emplace(nullptr)).search(pattern, text);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
