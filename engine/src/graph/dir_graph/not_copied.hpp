#pragma once

#include <utility>

namespace tessel::graph::dir_graph {

// A member that a copy of its record does not take over: the copy starts with a default value.
template <typename T>
struct NotCopied {
  T value{};

  NotCopied() = default;
  NotCopied(T v) : value(std::move(v)) {}  // NOLINT: implicit by design
  NotCopied(const NotCopied&) {}
  NotCopied(NotCopied&&) noexcept = default;
  NotCopied& operator=(const NotCopied&) { return *this; }
  NotCopied& operator=(NotCopied&&) noexcept = default;
};

}  // namespace tessel::graph::dir_graph
