#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/support/logging.hpp"

// The log events of the targets the tests look at, as the process-wide receiver sees them; installed once
// for the whole test binary, which installs no other receiver.
namespace tessel::mcp::testing {

class CapturedLog : public ferrule::log::Receiver {
 public:
  bool wants(ferrule::log::Level level, std::string_view target) const override {
    if (target == "tessel_mcp_server::csv_http") return level >= ferrule::log::Level::warn;
    return target == "vault" && level >= ferrule::log::Level::debug;
  }
  void receive(const ferrule::log::Event& event) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(std::string(event.target), std::string(event.text));
  }
  // The texts of `target`'s events since the last take of that target, which are dropped.
  std::vector<std::string> take(std::string_view target) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    std::vector<std::pair<std::string, std::string>> kept;
    for (auto& [from, text] : lines_) {
      if (from == target) taken.push_back(std::move(text));
      else kept.emplace_back(std::move(from), std::move(text));
    }
    lines_ = std::move(kept);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> lines_;
};

inline CapturedLog& captured_log() {
  static const std::shared_ptr<CapturedLog> log = [] {
    auto made = std::make_shared<CapturedLog>();
    EXPECT_TRUE(ferrule::log::install_receiver(made)) << "another receiver was installed first";
    return made;
  }();
  return *log;
}

}  // namespace tessel::mcp::testing
