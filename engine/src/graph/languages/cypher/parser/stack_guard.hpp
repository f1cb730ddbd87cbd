#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace tessel::graph::languages::cypher {

// Runs `call` on the current stack when at least 128 KiB of it remain, otherwise (or when the remaining stack
// cannot be told) on a fresh 4 MiB stack segment that is released when the call returns. The parsers' nesting
// limit bounds the depth; this keeps deep but legal nesting from exhausting a small thread stack.
void run_with_stack_guard(const std::function<void()>& call);

// Bytes of stack left below the caller's frame on this thread, or 0 when unknown.
std::size_t remaining_stack_bytes();

// Below this much stack a deep step moves to a fresh segment.
inline constexpr std::size_t kStackReserveBytes = 128 * 1024;

inline bool stack_is_short() { return remaining_stack_bytes() < kStackReserveBytes; }

template <typename R, typename F>
R with_stack_guard(F&& f) {
  if (!stack_is_short()) return f();
  R result{};
  bool done = false;
  run_with_stack_guard([&] {
    result = f();
    done = true;
  });
  (void)done;
  return result;
}

// For recursive walks over parsed trees (rendering, writing back): when the stack runs short, runs `again` (the
// same call) on a fresh segment and returns true; otherwise returns false and the caller goes on here.
template <typename F>
bool rerun_on_fresh_stack(F&& again) {
  if (!stack_is_short()) return false;
  run_with_stack_guard(again);
  return true;
}

// Copying, comparing and dropping a parsed tree recurse as deep as the tree, which the parser built under the
// guard; the recursive records copy, compare and drop their contents through these so that a statement nested
// to the parser's limit can be copied, compared or released on any thread, not only where it was parsed.
template <typename T>
T copy_with_stack_guard(const T& value) {
  if (!stack_is_short()) return value;
  std::optional<T> copy;
  run_with_stack_guard([&] { copy.emplace(value); });
  return std::move(*copy);
}

template <typename T>
void drop_with_stack_guard(T& value) {
  if (!stack_is_short()) return;
  run_with_stack_guard([&] { T released = std::move(value); });
}

template <typename T>
bool equal_with_stack_guard(const T& a, const T& b) {
  if (!stack_is_short()) return a == b;
  bool equal = false;
  run_with_stack_guard([&] { equal = a == b; });
  return equal;
}

}  // namespace tessel::graph::languages::cypher
