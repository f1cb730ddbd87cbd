#include "graph/languages/cypher/executor/expression/regex_cache.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

constexpr std::int64_t kCompiledSizeLimit = 2 * 1024 * 1024;

using Compiled = std::shared_ptr<const re2::RE2>;

// The process-wide cache. Invariant: `order` holds exactly the keys of `by_text`, oldest first, and neither
// grows past kSharedPatternCapacity. Lookups share the lock; compiling happens outside it.
struct SharedPatternCache {
  std::shared_mutex lock;
  absl::flat_hash_map<std::string, Compiled> by_text;
  std::deque<std::string> order;
};

SharedPatternCache& shared_cache() {
  static SharedPatternCache cache;
  return cache;
}

struct ThreadEntry {
  std::string pattern;
  Compiled compiled;
};

re2::StringPiece piece(std::string_view text) { return re2::StringPiece(text.data(), text.size()); }

// The thread's compiled form of a pattern as written, compiling through the shared cache on a miss.
Outcome<const re2::RE2*> thread_pattern(std::string_view pattern) {
  thread_local std::vector<ThreadEntry> entries;
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const ThreadEntry& entry) { return entry.pattern == pattern; });
  if (found != entries.end()) return found->compiled.get();
  auto compiled = compiled_pattern_cache_get(pattern);
  if (!compiled) return fail("Invalid regular expression '" + std::string(pattern) + "': " + compiled.error());
  if (entries.size() >= kThreadPatternCapacity) entries.erase(entries.begin());
  entries.push_back(ThreadEntry{std::string(pattern), std::move(*compiled)});
  return entries.back().compiled.get();
}

}  // namespace

Outcome<Compiled> compiled_pattern_cache_get(std::string_view pattern_text) {
  // This abseil build takes its own string view type for lookups, so the key is looked up as a string.
  std::string pattern(pattern_text);
  SharedPatternCache& cache = shared_cache();
  {
    std::shared_lock read(cache.lock);
    if (const auto it = cache.by_text.find(pattern); it != cache.by_text.end()) return it->second;
  }
  re2::RE2::Options options;
  options.set_max_mem(kCompiledSizeLimit);
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(piece(pattern), options);
  if (!compiled->ok()) return fail(compiled->error());
  std::unique_lock write(cache.lock);
  // Another thread may have compiled the same text meanwhile: the first insertion wins.
  if (const auto it = cache.by_text.find(pattern); it != cache.by_text.end()) return it->second;
  while (cache.by_text.size() >= kSharedPatternCapacity) {
    cache.by_text.erase(cache.order.front());
    cache.order.pop_front();
  }
  cache.order.push_back(pattern);
  cache.by_text.emplace(std::move(pattern), compiled);
  return Compiled(std::move(compiled));
}

Outcome<bool> regex_full_match(std::string_view pattern, std::string_view text) {
  // The pattern is compiled as written and anchored at both ends by the matcher. Wrapping its text in
  // "^(?:" ... ")$" instead would let a pattern such as "a)|(b" close the group early and match a mere
  // prefix or suffix, and would accept that unbalanced text as valid.
  auto compiled = thread_pattern(pattern);
  if (!compiled) return fail(std::move(compiled.error()));
  return re2::RE2::FullMatch(piece(text), **compiled);
}

bool regex_search(const re2::RE2& compiled, std::string_view text) {
  return re2::RE2::PartialMatch(piece(text), compiled);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
