#pragma once

#include <memory>
#include <string_view>

#include "graph/languages/cypher/executor/eval_result.hpp"

namespace re2 {
class RE2;
}

// Compiled regular expressions kept by pattern text: a per-thread list of 8 in front of a process-wide cache of
// 128, so a pattern used row after row compiles once per process and is found without a lock. RE2 is the only
// engine: its matching time is linear in the text whatever the pattern, so no pattern a user sends can make a
// match run away, and its compiled-size limit bounds what each cached entry holds.
namespace tessel::graph::languages::cypher::executor::expression {

// Entries of the process-wide cache; the oldest insertion leaves first when a new text arrives at capacity.
inline constexpr std::size_t kSharedPatternCapacity = 128;
// Entries of each thread's list in front of it.
inline constexpr std::size_t kThreadPatternCapacity = 8;

// The process-wide cache: the compiled pattern, compiling it on a miss (compiled-size limit 2 MiB), or the
// compiler's error text. A failure is not cached.
Outcome<std::shared_ptr<const re2::RE2>> compiled_pattern_cache_get(std::string_view pattern);

// Whether `text` matches `pattern` as a whole (the `=~` operator); the error is
// "Invalid regular expression '{pattern}': {compiler's text}".
Outcome<bool> regex_full_match(std::string_view pattern, std::string_view text);

// Whether `compiled` matches somewhere in `text`.
bool regex_search(const re2::RE2& compiled, std::string_view text);

}  // namespace tessel::graph::languages::cypher::executor::expression
