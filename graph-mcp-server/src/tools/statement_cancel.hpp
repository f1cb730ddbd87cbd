#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

// The engine stops a statement when its cancel flag is raised; a tool call learns that its client gave up
// through the request's stop token. A StatementCancel ties the two for the life of one call: the flag is
// raised when the token's stop is requested, at once when it already was, so a cancelled call frees its
// worker within one poll of the running statement.
namespace tessel::mcp::tools {

// What a statement polls: raised (non-zero) when it is to stop.
using CancelFlag = std::shared_ptr<const std::atomic<std::uint8_t>>;

class StatementCancel {
 public:
  explicit StatementCancel(const std::stop_token& cancelled) {
    if (!cancelled.stop_possible()) return;
    flag_ = std::make_shared<std::atomic<std::uint8_t>>(0);
    callback_.emplace(cancelled, Raise{flag_});
  }
  // The token holds a callback into this object, so it stays where it was made.
  StatementCancel(const StatementCancel&) = delete;
  StatementCancel& operator=(const StatementCancel&) = delete;

  // The flag for the statement's options; none when the token can never stop (a call made outside a
  // transport), and the statement then polls no flag.
  CancelFlag flag() const { return flag_; }

 private:
  struct Raise {
    std::shared_ptr<std::atomic<std::uint8_t>> flag;
    void operator()() const noexcept { flag->store(1, std::memory_order_relaxed); }
  };
  std::shared_ptr<std::atomic<std::uint8_t>> flag_;
  std::optional<std::stop_callback<Raise>> callback_;
};

}  // namespace tessel::mcp::tools
