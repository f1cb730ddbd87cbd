#pragma once

#include <memory>
#include <string_view>

#include "graph/languages/cypher/executor/eval_result.hpp"

namespace re2 {
class RE2;
}

// Compiled regular expressions kept by pattern text: a per-thread list of 8 in front of a process-wide
// cache, so a pattern used row after row compiles once per process and is found without a lock.
namespace tessel::graph::languages::cypher::executor::expression {

// The process-wide cache: the compiled pattern, compiling it on a miss (compiled-size limit 2 MiB), or the
// compiler's error text.
Outcome<std::shared_ptr<const re2::RE2>> compiled_pattern_cache_get(std::string_view pattern);

// Whether `text` matches `pattern` as a whole; the error is "Invalid regular expression '{}': {}".
Outcome<bool> regex_full_match(std::string_view pattern, std::string_view text);

}  // namespace tessel::graph::languages::cypher::executor::expression
