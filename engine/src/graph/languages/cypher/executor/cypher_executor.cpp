#include "graph/languages/cypher/executor/cypher_executor.hpp"

#include <string>

namespace tessel::graph::languages::cypher::executor {
namespace {

constexpr std::uint64_t kSafetyCeiling = 10'000'000;

}  // namespace

Status check_deadline_now(const QueryDeadline& deadline) {
  // An instant equal to the deadline has not passed it yet.
  if (deadline.deadline && std::chrono::steady_clock::now() > *deadline.deadline)
    return fail(std::string(kQueryTimedOutText));
  if (deadline.cancel_flag && deadline.cancel_flag->load(std::memory_order_relaxed) != 0)
    return fail(std::string(kQueryCancelledText));
  return {};
}

Status check_row_budget(const WorkBudget& budget, std::uint64_t current, std::uint64_t added,
                        std::string_view unit_word, std::string_view operation) {
  std::uint64_t total = 0;
  if (__builtin_add_overflow(current, added, &total))
    return fail("Query row count overflow while executing " + std::string(operation));
  if (budget.max_work_units) {
    if (total > *budget.max_work_units) {
      return fail("Query produced " + std::to_string(total) + " " + std::string(unit_word) + " while executing " +
                  std::string(operation) + ", exceeding the max_work_units budget of " +
                  std::to_string(*budget.max_work_units) + ". Add a LIMIT clause or raise max_work_units.");
    }
    return {};
  }
  if (total > kSafetyCeiling) {
    return fail("Query materialized " + std::to_string(total) + " " + std::string(unit_word) + " while executing " +
                std::string(operation) + ", exceeding the safety ceiling of " + std::to_string(kSafetyCeiling) + " " +
                std::string(unit_word) +
                " that applies when no max_work_units is set. Add a LIMIT clause, or set an explicit max_work_units "
                "(per query: max_work_units=\u2026; per graph or session: set_default_max_work_units(\u2026)) to "
                "choose your own ceiling.");
  }
  return {};
}

Status charge_work_units(const WorkBudget& budget, std::uint64_t units, std::string_view operation) {
  if (!budget.used) return check_row_budget(budget, 0, units, "items", operation);
  const std::uint64_t before = budget.used->fetch_add(units, std::memory_order_relaxed);
  return check_row_budget(budget, before, units, "items", operation);
}

}  // namespace tessel::graph::languages::cypher::executor
