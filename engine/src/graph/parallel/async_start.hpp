#pragma once

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

#include "graph/parallel/thread_start.hpp"

namespace tessel::graph::parallel {

// std::async on a thread of its own, or, when the system refuses that thread, deferred: the body then runs on
// the thread that first waits for the future. Either way the future yields the body's result or raises its
// fault.
template <class Body>
std::future<std::invoke_result_t<std::decay_t<Body>>> async_or_deferred(Body&& body) {
  if (thread_start_allowed()) {
    try {
      return std::async(std::launch::async, body);
    } catch (const std::system_error&) {
      // Refused: deferred below.
    }
  }
  return std::async(std::launch::deferred, std::forward<Body>(body));
}

}  // namespace tessel::graph::parallel
