#include "graph/languages/cypher/executor/expression/regex_cache.hpp"

#include <re2/re2.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

constexpr std::int64_t kCompiledSizeLimit = 2 * 1024 * 1024;
constexpr std::size_t kProcessEntries = 256;
constexpr std::size_t kThreadEntries = 8;

using Compiled = std::shared_ptr<const re2::RE2>;

// The process-wide cache: a map by text and the insertion order, so the oldest entry leaves first.
struct ProcessCache {
  std::mutex mutex;
  absl::flat_hash_map<std::string, Compiled> by_text;
  std::deque<std::string> order;
};

ProcessCache& process_cache() {
  static ProcessCache cache;
  return cache;
}

struct ThreadEntry {
  std::string pattern;
  Compiled compiled;
};

}  // namespace

Outcome<Compiled> compiled_pattern_cache_get(std::string_view pattern_text) {
  // This abseil build takes its own string view type for lookups, so the key is looked up as a string.
  const std::string pattern(pattern_text);
  ProcessCache& cache = process_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (const auto it = cache.by_text.find(pattern); it != cache.by_text.end()) return it->second;
  }
  re2::RE2::Options options;
  options.set_max_mem(kCompiledSizeLimit);
  options.set_log_errors(false);
  auto compiled = std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!compiled->ok()) return fail(compiled->error());
  std::lock_guard lock(cache.mutex);
  if (const auto it = cache.by_text.find(pattern); it != cache.by_text.end()) return it->second;
  if (cache.order.size() >= kProcessEntries) {
    cache.by_text.erase(cache.order.front());
    cache.order.pop_front();
  }
  cache.order.push_back(pattern);
  cache.by_text.emplace(pattern, compiled);
  return Compiled(compiled);
}

Outcome<bool> regex_full_match(std::string_view pattern, std::string_view text) {
  thread_local std::vector<ThreadEntry> entries;
  const re2::RE2* found = nullptr;
  for (const ThreadEntry& e : entries)
    if (e.pattern == pattern) found = e.compiled.get();
  if (found == nullptr) {
    auto wrapped = compiled_pattern_cache_get("^(?:" + std::string(pattern) + ")$");
    if (!wrapped) {
      // The pattern alone names the fault in the user's own terms when it fails by itself.
      auto alone = compiled_pattern_cache_get(pattern);
      const std::string& why = alone ? wrapped.error() : alone.error();
      return fail("Invalid regular expression '" + std::string(pattern) + "': " + why);
    }
    if (entries.size() >= kThreadEntries) entries.erase(entries.begin());
    entries.push_back(ThreadEntry{std::string(pattern), *wrapped});
    found = entries.back().compiled.get();
  }
  return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *found);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
