/*
 * Turns a count of surplus rows into a warning text and sends it to one of two places. With a
 * collector, the text waits under the collector's lock until the statement takes the whole batch.
 * Without one, it goes to standard error, limited by a counter that the whole process shares.
 */
#include "graph/dir_graph/duplicate_ids.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

namespace tessel::graph::dir_graph {
namespace {

constexpr std::uint64_t kPrintedWarnings = 5;

// Warnings raised outside any statement, counted across all threads and never reset, so that exactly the
// first five are printed and exactly one suppression line follows.
std::atomic<std::uint64_t> g_stderr_budget{0};

}  // namespace

std::string duplicate_id_message(std::uint64_t surplus, std::string_view node_type) {
  std::string message = std::to_string(surplus);
  message += " duplicate id(s) on type '";
  message += node_type;
  message +=
      "' \u2014 `MATCH (n {id: \u2026})` returns only one node per id. ids must be unique: MERGE on the id alone, "
      "or dedupe the input.";
  return message;
}

void DuplicateIdCollector::add(std::string_view node_type, std::string message) {
  const std::lock_guard lock(mutex_);
  // Only the message is compared, and it carries both type and count: 1 surplus row of a type
  // raised twice is kept once, while 1 and then 2 are both kept.
  const bool known = std::any_of(warnings_.begin(), warnings_.end(),
                                 [&](const auto& pair) { return pair.second == message; });
  if (!known) warnings_.emplace_back(std::string(node_type), std::move(message));
}

DuplicateIdWarnings DuplicateIdCollector::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(warnings_, DuplicateIdWarnings{});
}

void warn_duplicate_ids(DuplicateIdCollector* collector, std::string_view node_type, std::uint64_t rows,
                        std::uint64_t distinct) {
  // This test also keeps the unsigned subtraction below from wrapping.
  if (distinct >= rows) return;
  std::string message = duplicate_id_message(rows - distinct, node_type);
  if (collector != nullptr) {
    collector->add(node_type, std::move(message));
    return;
  }
  // Each caller draws its own number: 0 to 4 print the warning and 5 prints the suppression line,
  // so two threads cannot both print that line.
  const std::uint64_t previous = g_stderr_budget.fetch_add(1);
  if (previous < kPrintedWarnings) {
    std::fprintf(stderr, "\twarning: %s\n", message.c_str());
  } else if (previous == kPrintedWarnings) {
    std::fputs("warning: further duplicate-id warnings suppressed.\n", stderr);
  }
}

}  // namespace tessel::graph::dir_graph
