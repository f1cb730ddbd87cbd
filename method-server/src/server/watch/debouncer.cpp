/*
 * Collects paths until the quiet time or the cap is reached; an empty `pending_` marks that no
 * batch is open.
 */
#include "server/watch/debouncer.hpp"

#include <algorithm>

namespace ferrule::watch {

void Debouncer::add(std::string path, Clock::time_point now) {
  if (pending_.empty()) first_ = now;
  last_ = now;
  if (seen_.insert(path).second) pending_.push_back(std::move(path));
}

std::optional<Debouncer::Clock::time_point> Debouncer::deadline() const {
  if (pending_.empty()) return std::nullopt;
  // With an interval of 500 ms and a cap of 5000 ms, a batch begun at 0 and last extended at 4800
  // falls due at 5000, not 5300.
  return std::min(last_ + interval_, first_ + max_delay_);
}

std::optional<std::vector<std::string>> Debouncer::take_ready(Clock::time_point now) {
  const auto due = deadline();
  if (!due || now < *due) return std::nullopt;
  std::vector<std::string> batch = std::move(pending_);
  // A moved-from vector has no guaranteed content, and `add` and `deadline` rely on it being
  // empty.
  pending_.clear();
  seen_.clear();
  return batch;
}

}  // namespace ferrule::watch
