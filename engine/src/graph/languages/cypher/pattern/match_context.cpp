/*
 * Points a matcher at a row and holds its work to the statement's limits. A matcher takes its
 * executor first and its row second, because aiming reads the identity tracker through the
 * executor. The checks read deadline and budget through that same executor, while byte charges go
 * to a counter shared by copies of the matcher.
 */
#include "graph/languages/cypher/pattern/match_context.hpp"

#include <algorithm>
#include <chrono>

#include "graph/languages/cypher/executor/deadline_clock.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"

namespace tessel::graph::languages::cypher::pattern {

PatternMatcher matcher_for_row(const executor::CypherExecutor& ex, const executor::ResultRow& row,
                               std::string_view ceiling_label) {
  PatternMatcher m = statement_matcher(ex, ceiling_label);
  aim_matcher_at_row(m, row);
  return m;
}

PatternMatcher statement_matcher(const executor::CypherExecutor& ex, std::string_view ceiling_label) {
  PatternMatcher m;
  m.ex = &ex;
  m.ceiling_label = std::string(ceiling_label);
  m.parallel_scans = ex.parallel;
  return m;
}

// Keeps a pointer to the row, so the row must outlive the matcher's use of it.
void aim_matcher_at_row(PatternMatcher& m, const executor::ResultRow& row) {
  m.row = &row;
  const auto& entries = row.node_bindings.entries();
  // Names already in the list are overwritten in place, keeping their buffers.
  m.bound_nodes.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, node] = entries[i];
    m.bound_nodes[i].first.assign(name);
    m.bound_nodes[i].second =
        executor::expression::node_binding_current(m.ex->identity_tracker, node) ? node.node : kDeletedBoundNode;
  }
}

Status check_matcher_deadline(const PatternMatcher& m) { return check_matcher_deadline(m, kMatcherTimedOut); }

Status check_matcher_deadline(const PatternMatcher& m, std::string_view timeout_text) {
  const auto& d = m.ex->deadline;
  // Tested before the cancel flag, so a statement both late and cancelled reports the timeout.
  if (d.deadline && executor::deadline_clock_now() > *d.deadline) return executor::fail(std::string(timeout_text));
  if (d.cancel_flag && d.cancel_flag->load(std::memory_order_relaxed) != 0)
    return executor::fail(std::string(executor::kQueryCancelledText));
  return {};
}

Status check_expansion_size(const PatternMatcher& m, std::uint64_t count) {
  return executor::check_row_budget(m.ex->budget, count, 0, "rows", m.ceiling_label);
}

Status check_expansion_bytes(const PatternMatcher& m, std::uint64_t bytes) {
  return executor::check_materialised_bytes(m.ex->budget, bytes + m.held_bytes->load(std::memory_order_relaxed),
                                            m.ceiling_label);
}

// The bytes are added before the check, so a failed charge still counts until released or
// destroyed. The check passes 0 because the shared counter already includes them.
Status HeldBytes::charge(const PatternMatcher& m, std::uint64_t bytes) {
  charged_ += bytes;
  held_->fetch_add(bytes, std::memory_order_relaxed);
  return check_expansion_bytes(m, 0);
}

void HeldBytes::release(std::uint64_t bytes) {
  // Capped at this owner's charge: releasing 100 after charging 60 subtracts 60, leaving other
  // owners' bytes counted and `charged_` from wrapping.
  bytes = std::min(bytes, charged_);
  charged_ -= bytes;
  held_->fetch_sub(bytes, std::memory_order_relaxed);
}

}  // namespace tessel::graph::languages::cypher::pattern
