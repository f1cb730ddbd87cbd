#pragma once

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessel::graph::languages::cypher::executor {

// One retrieval decision: the method asked for ("auto", "exact" or "per_row"), the method used ("exact",
// "hnsw" or "hnsw_mask") and, when the index was not used, why; `store` names the embedding store consulted
// ("Type.property"). A report of an index answer carries no reason.
struct RetrievalReport {
  std::string requested;
  std::string chosen;
  std::optional<std::string> reason;
  std::optional<std::string> store;

  friend bool operator==(const RetrievalReport&, const RetrievalReport&) = default;
};

// The retrieval decisions of one statement, shared by the copies of its executor (the bodies of its
// subqueries included), so that a decision repeated for every outer row is listed once. Like the warnings,
// they reach the statement's result only when it succeeds. Rows may run on several worker threads.
class RetrievalDiagnostics {
 public:
  // Keeps the report unless an equal one is already held.
  void push(RetrievalReport report) const {
    const std::lock_guard<std::mutex> held(lock_);
    if (std::find(reports_.begin(), reports_.end(), report) == reports_.end()) reports_.push_back(std::move(report));
  }

  // The reports in the order first pushed.
  std::vector<RetrievalReport> reports() const {
    const std::lock_guard<std::mutex> held(lock_);
    return reports_;
  }

 private:
  mutable std::mutex lock_;
  mutable std::vector<RetrievalReport> reports_;
};

}  // namespace tessel::graph::languages::cypher::executor
