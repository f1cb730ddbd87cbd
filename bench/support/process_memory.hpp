#pragma once

#include <atomic>
#include <thread>

namespace vantrel::bench {

// A field of /proc/self/status in MiB ("VmHWM", "VmPeak", "RssAnon", ...); 0 when absent.
double process_status_mib(const char* field);

// The highest anonymous resident memory (heap and stacks, not mapped file pages) seen while it lives,
// sampled every 2 ms.
class AnonymousPeakSampler {
 public:
  AnonymousPeakSampler();
  AnonymousPeakSampler(const AnonymousPeakSampler&) = delete;
  AnonymousPeakSampler& operator=(const AnonymousPeakSampler&) = delete;
  ~AnonymousPeakSampler();
  // Stops sampling and answers the peak in MiB.
  double stop();

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

}  // namespace vantrel::bench
