#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessel::graph::languages::cypher::executor {

// The notes a statement raises while it runs (an algorithm call that names a type the graph does not have),
// shared by the copies of its executor. They reach the statement's result only when it succeeds; a failed
// statement drops them with its executor. Rows may run on several worker threads, hence the lock.
class StatementWarnings {
 public:
  // Keeps the text unless an equal one is already held.
  void add(std::string text) const {
    const std::lock_guard<std::mutex> held(lock_);
    if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(std::move(text));
  }

  // The texts in the order first raised.
  std::vector<std::string> texts() const {
    const std::lock_guard<std::mutex> held(lock_);
    return texts_;
  }

 private:
  mutable std::mutex lock_;
  mutable std::vector<std::string> texts_;
};

}  // namespace tessel::graph::languages::cypher::executor
