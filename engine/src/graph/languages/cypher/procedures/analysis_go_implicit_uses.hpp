#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/node_view.hpp"

// Go functions that run without any edge pointing at them: the runtime calls every package's `init`, and a method
// that satisfies an interface is reached through interface values, which the graph records no call edge for.
namespace tessel::graph::languages::cypher::procedures::analysis {

// A method signature as interface matching sees it: the method name and its parameter count (receiver excluded).
using MethodShape = std::pair<std::string, std::int64_t>;

// The method shapes Go code can be called through: the methods of every Go `Interface` node of the graph (its
// HAS_METHOD targets), and those of the standard library's interfaces that code most often satisfies.
class GoInterfaceMethods {
 public:
  static GoInterfaceMethods of_graph(const dir_graph::DirGraph& graph);

  // Whether the node is a Go method whose name and parameter count match one of the shapes.
  bool satisfied_by(const storage::NodeProperties& function) const;

 private:
  std::set<MethodShape, std::less<>> shapes_;
};

// Whether the node is a function declared in a Go file (its `file_path` ends in ".go").
bool is_go_function(const storage::NodeProperties& function);

// Whether the node is a Go package `init` function: a Go function, not a method, whose name is "init".
bool is_go_init_function(const storage::NodeProperties& function);

// The parameter count of an interface method's signature text such as "Read(p []byte) (n int, err error)": the
// entries of its first parenthesised list, where grouped names ("i, j int") count one each. None when the text
// holds no balanced parameter list.
std::optional<std::int64_t> go_signature_parameter_count(std::string_view signature);

}  // namespace tessel::graph::languages::cypher::procedures::analysis
