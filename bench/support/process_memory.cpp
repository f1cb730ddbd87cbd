/*
 * Memory figures come from the kernel's status text, read on request or repeatedly by a background
 * thread.
 */
#include "support/process_memory.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace vantrel::bench {

double process_status_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  // The colon stops a field from matching a longer name that begins with it.
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    // The value is in kB, so 2048 gives 2.
    if (line.starts_with(prefix)) return std::stod(line.substr(prefix.size())) / 1024.0;
  }
  return 0;
}

// The thread uses stop_ and peak_, so both must stay declared before thread_.
AnonymousPeakSampler::AnonymousPeakSampler()
    : thread_([this] {
        while (!stop_.load()) {
          peak_ = std::max(peak_.load(), process_status_mib("RssAnon"));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }) {}

AnonymousPeakSampler::~AnonymousPeakSampler() {
  // Destroying a joinable std::thread would terminate the process.
  if (thread_.joinable()) stop();
}

double AnonymousPeakSampler::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return std::max(peak_.load(), process_status_mib("RssAnon"));
}

}  // namespace vantrel::bench
