#pragma once

#include <functional>

namespace tessel::graph::languages::cypher {

// Runs `call` on the current stack when at least 128 KiB of it remain, otherwise (or when the remaining stack
// cannot be told) on a fresh 4 MiB stack segment that is released when the call returns. The parsers' nesting
// limit bounds the depth; this keeps deep but legal nesting from exhausting a small thread stack.
void run_with_stack_guard(const std::function<void()>& call);

// Bytes of stack left below the caller's frame on this thread, or 0 when unknown.
std::size_t remaining_stack_bytes();

template <typename R, typename F>
R with_stack_guard(F&& f) {
  if (remaining_stack_bytes() >= 128 * 1024) return f();
  R result{};
  bool done = false;
  run_with_stack_guard([&] {
    result = f();
    done = true;
  });
  (void)done;
  return result;
}

}  // namespace tessel::graph::languages::cypher
