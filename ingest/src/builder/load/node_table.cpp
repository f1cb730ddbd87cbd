/*
 * Turns table plans into finished node tables by computing their columns in parallel.
 * build_node_tables flattens the columns of all plans into one job list, lets the workers fill
 * preallocated slots, and then gathers the slots in plan order on the calling thread. The result
 * therefore does not depend on the thread count or on which job ends first.
 */
#include "builder/load/node_table.hpp"

#include <algorithm>
#include <exception>

#include "graph/parallel/parallel_for.hpp"

namespace vantrel::ingest::load {

std::vector<FreshNodeTable> build_node_tables(std::vector<NodeTablePlan> plans, unsigned threads) {
  struct Job {
    std::size_t table;
    std::size_t column;
  };
  std::vector<FreshNodeTable> tables(plans.size());
  std::vector<std::vector<std::optional<NodeColumn>>> built(plans.size());
  std::vector<Job> jobs;
  for (std::size_t t = 0; t < plans.size(); ++t) {
    // Early columns of all tables are queued ahead of every other column. This affects only the
    // job order: with three columns and early column 2, the jobs run 2, 0, 1 but the table still
    // lists 0, 1, 2.
    for (const std::size_t c : plans[t].early_columns) jobs.push_back({t, c});
  }
  for (std::size_t t = 0; t < plans.size(); ++t) {
    tables[t].id_field = std::move(plans[t].id_field);
    tables[t].title_field = std::move(plans[t].title_field);
    // The slots must exist before the workers start, since resizing during the run would move them
    // under other threads.
    built[t].resize(plans[t].columns.size());
    const std::vector<std::size_t>& first = plans[t].early_columns;
    for (std::size_t c = 0; c < plans[t].columns.size(); ++c) {
      if (std::find(first.begin(), first.end(), c) == first.end()) jobs.push_back({t, c});
    }
  }
  // Each job writes only its own column slot; a fault is kept per job, since one leaving a worker's body
  // would end the process.
  std::vector<std::exception_ptr> faults(jobs.size());
  tessel::graph::parallel::for_each_index_parallel(jobs.size(), threads, [&](std::size_t i) {
    try {
      built[jobs[i].table][jobs[i].column] = plans[jobs[i].table].columns[jobs[i].column]();
    } catch (...) {
      faults[i] = std::current_exception();
    }
  });
  // Faults are checked in job order, so when several columns fail the same one is reported
  // whatever the timing.
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
  // A column its builder left out takes no place: the others keep plan order.
  for (std::size_t t = 0; t < plans.size(); ++t) {
    tables[t].columns.reserve(built[t].size());
    for (std::optional<NodeColumn>& column : built[t]) {
      if (column) tables[t].columns.push_back(std::move(*column));
    }
  }
  return tables;
}

FreshNodeTable build_node_table(NodeTablePlan plan) {
  // Filled with push_back because an initializer list would copy the plan instead of moving it.
  std::vector<NodeTablePlan> one;
  one.push_back(std::move(plan));
  return std::move(build_node_tables(std::move(one), 1).front());
}

NodeTableBuilder::NodeTableBuilder(std::string_view id_field, std::string_view title_field) {
  plan_.id_field = std::string(id_field);
  plan_.title_field = std::string(title_field);
}

// A missing value still pushes a null, since each row needs an entry to keep the columns aligned.
void NodeTableBuilder::push_int(tessel::graph::engine::FixedColumnBuilder& column,
                                std::optional<std::int64_t> value) {
  if (value) {
    column.push_int64(*value);
  } else {
    column.push_null();
  }
}

// An absent value stays null and does not turn into false, which keeps "not applicable" distinct
// from "no".
void NodeTableBuilder::push_bool(tessel::graph::engine::FixedColumnBuilder& column, std::optional<bool> value) {
  if (value) {
    column.push_bool(*value);
  } else {
    column.push_null();
  }
}

}  // namespace vantrel::ingest::load
