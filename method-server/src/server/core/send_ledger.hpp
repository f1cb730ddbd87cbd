#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/json_length.hpp"
#include "server/protocol/session.hpp"

namespace ferrule::core {

// An append-only record of what the server sent, one JSON line per answer, for measuring what agents receive.
// The file is opened on first use; the first failure is logged once and ends all writing, never reaching a
// caller.
class SendLedger {
 public:
  explicit SendLedger(std::string path) : path_(std::move(path)) {}
  ~SendLedger();
  SendLedger(const SendLedger&) = delete;
  SendLedger& operator=(const SendLedger&) = delete;

  void append(std::string_view method, const std::optional<std::string>& session, const nlohmann::json& payload);
  void record_tool_call(const protocol::PeerRecord& session, const std::string& tool, std::uint64_t arguments_bytes,
                        const nlohmann::json& result, std::string_view budget, bool legacy);

  // Milliseconds since the epoch; replaceable so that tests can compare whole lines.
  void set_clock_for_testing(std::int64_t (*clock)()) { clock_ = clock; }

 private:
  std::string path_;
  std::mutex mutex_;
  int fd_ = -1;
  bool disabled_ = false;
  std::int64_t (*clock_)() = nullptr;
};

// The compact JSON length of a tool-call answer as this peer receives it.
std::uint64_t response_total_bytes(const nlohmann::json& result, bool legacy);

}  // namespace ferrule::core
