#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>

namespace vantrel::ingest::testing {

// Runs `work` on a thread with a small stack, as a parser-pool thread may have; returns once it finished. The
// parser tests feed it sources nested far deeper than hand-written code.
// The address sanitizer's frames carry red zones around every local: the same depth needs a few times the stack.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kSmallStackBytes = 8 * 512 * 1024;
#else
inline constexpr std::size_t kSmallStackBytes = 512 * 1024;
#endif

template <typename Work>
void run_on_small_stack(Work work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStackBytes), 0);
  pthread_t thread;
  auto start = [](void* argument) -> void* {
    (*static_cast<Work*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, start, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace vantrel::ingest::testing
