#include "graph/dir_graph/duplicate_ids.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace tessel::graph::dir_graph {
namespace {

constexpr std::uint64_t kPrintedWarnings = 5;

// One slot per thread: statements collect their own warnings; outside a statement the slot is empty.
thread_local DuplicateIdCollector t_collector;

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

void warn_duplicate_ids(std::string_view node_type, std::uint64_t rows, std::uint64_t distinct) {
  if (distinct >= rows) return;
  std::string message = duplicate_id_message(rows - distinct, node_type);
  if (t_collector) {
    const bool known = std::any_of(t_collector->begin(), t_collector->end(),
                                   [&](const auto& pair) { return pair.second == message; });
    if (!known) t_collector->emplace_back(std::string(node_type), std::move(message));
    return;
  }
  const std::uint64_t previous = g_stderr_budget.fetch_add(1);
  if (previous < kPrintedWarnings) {
    std::fprintf(stderr, "\twarning: %s\n", message.c_str());
  } else if (previous == kPrintedWarnings) {
    std::fputs("warning: further duplicate-id warnings suppressed.\n", stderr);
  }
}

DuplicateIdCollector install_duplicate_id_collector() {
  return std::exchange(t_collector, DuplicateIdWarnings{});
}

DuplicateIdWarnings take_duplicate_id_warnings() {
  DuplicateIdWarnings taken = t_collector ? std::move(*t_collector) : DuplicateIdWarnings{};
  t_collector.reset();
  return taken;
}

void restore_duplicate_id_collector(DuplicateIdCollector kept) { t_collector = std::move(kept); }

}  // namespace tessel::graph::dir_graph
