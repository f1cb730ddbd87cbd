#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend.hpp"
#include "param/json_form.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::testing {

// What a writing statement answered, one line per item: its columns, its rows (sorted unless the statement
// orders them, since the two storages walk a node's edges in different orders), its counters and warnings; or
// the text it was refused with.
inline std::vector<std::string> write_outcome(
    const std::expected<graph::languages::cypher::statement::CypherResult, error::EngineError>& result,
    bool ordered) {
  if (!result) return {"refused: " + result.error().message()};
  std::vector<std::string> rows;
  for (const auto& row : result->rows) {
    nlohmann::json cells = nlohmann::json::array();
    for (const auto& cell : row) cells.push_back(param::value_to_tagged_json(cell));
    rows.push_back(cells.dump());
  }
  if (!ordered) std::sort(rows.begin(), rows.end());
  const auto& c = result->counters;
  std::vector<std::string> out{"columns: " + nlohmann::json(result->columns).dump()};
  out.insert(out.end(), rows.begin(), rows.end());
  out.push_back("counters:");
  for (const std::uint64_t n : {c.nodes_created, c.relationships_created, c.properties_set, c.nodes_deleted,
                                c.relationships_deleted, c.properties_removed, c.indexes_added, c.indexes_removed,
                                c.constraints_added, c.constraints_removed})
    out.back() += " " + std::to_string(n);
  for (const std::string& warning : result->warnings) out.push_back("warning: " + warning);
  return out;
}

// A graph held in memory and a disk-mode copy of it, written to alike: after each statement both must have
// answered alike (the same rows, or the same refusal text) and hold the same graph; the disk graph, saved,
// dropped and opened again from its root, must still hold it.
class DiskWriteDifferential {
 public:
  explicit DiskWriteDifferential(const graph::dir_graph::DirGraph& memory)
      : memory_(copied_graph(memory)), disk_(disk_mode_graph(*memory_)) {
    EXPECT_EQ(graph_backend(*disk_.graph).kind(), graph::storage::BackendKind::Disk);
  }

  // `disk_refusal`, for the few statements the disk storage refuses by its own rule, is the whole text the disk
  // graph must refuse the statement with, whatever the graph in memory answers.
  void run(const std::string& statement, const graph::languages::cypher::statement::ExecuteOptions& options = {},
           const std::optional<graph::dir_graph::WriteScope>& scope = std::nullopt,
           const std::optional<std::string>& disk_refusal = std::nullopt) {
    const bool ordered = statement.find("ORDER BY") != std::string::npos;
    const auto want = graph::languages::cypher::write::execute_mut(*memory_, statement, options, scope);
    const auto got = graph::languages::cypher::write::execute_mut(*disk_.graph, statement, options, scope);
    if (disk_refusal) {
      EXPECT_EQ(write_outcome(got, ordered), std::vector<std::string>{"refused: " + *disk_refusal}) << statement;
    } else {
      EXPECT_EQ(write_outcome(got, ordered), write_outcome(want, ordered)) << statement;
    }
    EXPECT_EQ(whole_graph_listing(*disk_.graph), whole_graph_listing(*memory_)) << statement;
  }

  // Saves the disk graph as its root's next generation, drops it and opens the root again.
  void reopen() {
    reopen_disk_mode_graph(disk_);
    EXPECT_EQ(whole_graph_listing(*disk_.graph), whole_graph_listing(*memory_)) << "saved and opened again";
  }

 private:
  // The graph in memory, a copy of the one the differential was made from and held by it alone.
  graph::dir_graph::SharedGraph memory_;
  DiskModeGraph disk_;
};

// The statements in turn on both graphs, then the disk root saved and opened again.
inline void expect_disk_writes_as_in_memory(const graph::dir_graph::DirGraph& memory,
                                            const std::vector<std::string>& statements,
                                            const graph::languages::cypher::statement::ExecuteOptions& options = {}) {
  DiskWriteDifferential both(memory);
  for (const std::string& statement : statements) both.run(statement, options);
  both.reopen();
}

// The same for one statement, with the write scope and the disk graph's own refusal as `run` takes them.
inline void expect_disk_write_as_in_memory(const graph::dir_graph::DirGraph& memory, const std::string& statement,
                                           const graph::languages::cypher::statement::ExecuteOptions& options = {},
                                           const std::optional<graph::dir_graph::WriteScope>& scope = std::nullopt,
                                           const std::optional<std::string>& disk_refusal = std::nullopt) {
  DiskWriteDifferential both(memory);
  both.run(statement, options, scope, disk_refusal);
  both.reopen();
}

}  // namespace tessel::testing
