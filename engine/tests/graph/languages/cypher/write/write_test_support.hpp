#pragma once

#include <gtest/gtest.h>

#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"

namespace tessel::graph::languages::cypher::write::testing {

// Runs a writing statement that must succeed; a failure fails the test with the statement and its error.
inline void run(dir_graph::DirGraph& graph, const std::string& text) {
  const auto result = execute_mut(graph, text, statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << text << "\n" << result.error().message();
}

// The graph's records as its storage holds them.
inline std::string picture(const dir_graph::DirGraph& graph) {
  return storage::testing::graph_picture(graph_backend(graph));
}

// A statement the writer refuses, with the message it must give.
struct RefusalCase {
  std::string name;
  std::string statement;
  std::string message;
};
inline void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

}  // namespace tessel::graph::languages::cypher::write::testing
