#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "support/result_rows_json.hpp"

// A call graph to save and open again, for the tests of columns an open leaves in their saved form.
namespace tessel::graph::io::testing {

// Functions with texts, numbers, flags and a mixed column, a few files, calls between them. With many rows
// the section of `Fn` is cut into several frames and its columns come from them; with few it is one frame.
inline dir_graph::SharedGraph call_graph(int functions) {
  using datatypes::Value;
  dir_graph::SharedGraph graph = tessel::testing::new_empty_graph();
  std::vector<storage::NodeIndex> nodes;
  for (int i = 0; i < functions; ++i) {
    std::vector<std::pair<std::string, Value>> props = {
        {"name", Value::string("fn_" + std::to_string(i))},
        {"path", Value::string("src/pkg" + std::to_string(i % 13) + "/mod" + std::to_string(i % 7) + ".py" +
                               std::string(24, 'p'))},
        {"lines", Value::int64(i % 301)},
        {"score", Value::float64(i * 0.25)},
        {"public", Value::boolean(i % 3 == 0)}};
    if (i % 5 == 0) props.emplace_back("tags", Value::list({Value::string("t"), Value::int64(i)}));
    nodes.push_back(add_node(*graph, "Fn", Value::string("f" + std::to_string(i)), Value::null(), props));
  }
  for (int i = 0; i < 3; ++i) {
    add_node(*graph, "File", Value::string("file" + std::to_string(i)), Value::null(), {{"size", Value::int64(100 * i)}});
  }
  for (int i = 1; i < functions; ++i) add_edge(*graph, nodes[i], nodes[(i * 7) % i], "CALLS");
  return graph;
}

// The columns of every store still in their saved form.
inline std::size_t deferred_columns(const dir_graph::DirGraph& graph) {
  std::size_t count = 0;
  for (const auto& [type, store] : storage::storage_column_stores(graph_backend(graph))) {
    for (const auto* segment = store.get(); segment != nullptr; segment = segment->next.get()) {
      for (const auto& column : segment->columns) count += column != nullptr && column->is_deferred();
      for (const auto* column : {&segment->id_column, &segment->title_column})
        count += *column != nullptr && (*column)->is_deferred();
    }
  }
  return count;
}

inline dir_graph::SharedGraph open_saved(const std::filesystem::path& path) {
  auto loaded = load_graph_path(path, LoadOptions{});
  if (!loaded) ADD_FAILURE() << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

// The statement and its rows, or its error, through the write driver (which runs reads as reads).
inline std::string statement_answer(dir_graph::DirGraph& graph, const std::string& statement) {
  const auto result =
      languages::cypher::write::execute_mut(graph, statement, languages::cypher::statement::ExecuteOptions{});
  return statement + " -> " + (result ? tessel::testing::rows_json(*result) : "error: " + result.error().message());
}

// The answers of `threads` read statements run side by side on `graph`, thread t running queries[t % size].
inline std::vector<std::string> answers_side_by_side(const dir_graph::DirGraph& graph,
                                                     const std::vector<std::string>& queries, int threads) {
  std::vector<std::string> answers(threads);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      const std::string& query = queries[t % queries.size()];
      const auto result = languages::cypher::statement::execute_read(graph, query, {});
      answers[t] = query + " -> " + (result ? tessel::testing::rows_json(*result) : "error: " + result.error().message());
    });
  }
  for (std::thread& thread : running) thread.join();
  return answers;
}

}  // namespace tessel::graph::io::testing
