#pragma once

#include <cstddef>

#include "graph/dir_graph/dir_graph.hpp"

// The generated code graph the Cypher read benchmarks run on: Function, File and Class nodes loaded through the
// node batch road, CALLS relationships whose in-degree follows a power law (a few functions are called
// thousands of times, most 0-5 times) and HAS_METHOD relationships from classes to functions, added through
// the storage's own edge insertion. Node ids are "f<i>", "file<i>" and "c<i>"; every node carries name,
// qualified_name, lines, complexity (0..49) and file_path ("src/pkg<i % 1000>/mod<i % 7>.py").
namespace vantrel::bench {

struct CodeGraphShape {
  std::size_t functions = 1'000'000;
  std::size_t files = 100'000;
  std::size_t classes = 150'000;
  std::size_t calls = 4'000'000;
  std::size_t methods = 600'000;
  // When set, every CALLS relationship carries a `kind` text: "direct", "dynamic", "virtual" or "callback" in turn.
  bool call_kinds = false;
};

// VANTREL_BENCH_SCALE (default 1.0, at least 0.001): the factor quick runs shrink the generated graphs by.
double bench_scale();

// The full shape multiplied by bench_scale(), every count at least 1.
CodeGraphShape scaled_code_graph_shape();

// Adds the shape's nodes and relationships to `graph`, the same graph for the same shape on every run.
void generate_code_graph(tessel::graph::dir_graph::DirGraph& graph, const CodeGraphShape& shape);

}  // namespace vantrel::bench
