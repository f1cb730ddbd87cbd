#pragma once

#include <sched.h>

// Narrows the calling thread (and so the threads it starts) to the first `count` processors of its affinity
// mask, or all of them when it holds fewer; restores the mask when it goes.
namespace vantrel::ingest::test_threads {

class FirstProcessors {
 public:
  explicit FirstProcessors(unsigned count) {
    sched_getaffinity(0, sizeof(saved_), &saved_);
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    unsigned kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &narrowed);
        ++kept;
      }
    }
    sched_setaffinity(0, sizeof(narrowed), &narrowed);
  }
  ~FirstProcessors() { sched_setaffinity(0, sizeof(saved_), &saved_); }
  FirstProcessors(const FirstProcessors&) = delete;
  FirstProcessors& operator=(const FirstProcessors&) = delete;

 private:
  cpu_set_t saved_;
};

}  // namespace vantrel::ingest::test_threads
