#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/procedures/analysis_go_implicit_uses.hpp"
#include "procedure_test_support.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

using cypher::testing::case_name;

struct GoDeadCodeCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
};

void PrintTo(const GoDeadCodeCase& c, std::ostream* out) { *out << c.text; }

// Functions as the Go parser records them (interface methods carry a signature but no param_count), in
// insertion order:
//   main.main, main.init             entry point; the runtime calls init                 -> dropped
//   main.counter.init                a method named init is an ordinary method            -> reported
//   lib.init (lib.py)                only Go has package init functions                   -> reported
//   main.byAge.Len/Less/Swap         sort.Interface methods                               -> dropped
//   main.table.Len                   Len with one parameter satisfies nothing             -> reported
//   main.Len                         a plain function named Len is no method              -> reported
//   main.Shape.Area                  the interface's own method (matches itself)          -> dropped
//   main.square.Area                 satisfies main.Shape                                 -> dropped
//   main.square.Perimeter            no interface has it                                  -> reported
//   main.Mover.Move                  interface method with three parameters                -> dropped
//   main.point.Move                  three parameters: satisfies main.Mover               -> dropped
//   main.point.Move2 (named Move)    two parameters: satisfies nothing                    -> reported
//   app.Scalable.scale (app.py)      a Python protocol's method                           -> reported
//   main.square.scale                matches only the Python protocol's method            -> reported
//   app.Box.String (app.py)          a Python method named like fmt.Stringer's            -> reported
//   main.helper                      used as a value by main.main (REFERENCES_FN)          -> dropped
//   main.neverUsed                   nothing uses it                                      -> reported
dir_graph::SharedGraph go_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  const Value none = Value::null();
  const auto fn = [&](std::string id, std::string name, std::string file, bool is_method, Value param_count,
                      Value signature) {
    return std::vector<Value>{Value::string(std::move(id)), Value::string(std::move(name)),
                              Value::string(std::move(file)), Value::boolean(is_method), std::move(param_count),
                              std::move(signature)};
  };
  const auto go_method = [&](std::string id, std::string name, std::int64_t count) {
    return fn(std::move(id), std::move(name), "cmd/app/main.go", true, Value::int64(count), none);
  };
  const auto go_function = [&](std::string id, std::string name) {
    return fn(std::move(id), std::move(name), "cmd/app/main.go", false, Value::int64(0), none);
  };
  add_nodes(graph, "Function", {"id", "name", "file_path", "is_method", "param_count", "signature"},
            {go_function("main.main", "main"), go_function("main.init", "init"),
             go_method("main.counter.init", "init", 0), fn("lib.init", "init", "lib.py", false, Value::int64(0), none),
             go_method("main.byAge.Len", "Len", 0), go_method("main.byAge.Less", "Less", 2),
             go_method("main.byAge.Swap", "Swap", 2), go_method("main.table.Len", "Len", 1),
             go_function("main.Len", "Len"),
             fn("main.Shape.Area", "Area", "cmd/app/main.go", true, none, Value::string("Area() float64")),
             go_method("main.square.Area", "Area", 0), go_method("main.square.Perimeter", "Perimeter", 0),
             fn("main.Mover.Move", "Move", "cmd/app/main.go", true, none,
                Value::string("Move(dx, dy int, then func(a, b int) error) error")),
             go_method("main.point.Move", "Move", 3), go_method("main.point.Move2", "Move", 2),
             fn("app.Scalable.scale", "scale", "app.py", true, Value::int64(1), none),
             go_method("main.square.scale", "scale", 1),
             fn("app.Box.String", "String", "app.py", true, Value::int64(0), none), go_function("main.helper", "helper"),
             go_function("main.neverUsed", "neverUsed")});
  add_nodes(graph, "Interface", {"id", "name", "file_path"},
            {{Value::string("main.Shape"), Value::string("Shape"), Value::string("cmd/app/main.go")},
             {Value::string("main.Mover"), Value::string("Mover"), Value::string("cmd/app/main.go")},
             {Value::string("app.Scalable"), Value::string("Scalable"), Value::string("app.py")}});
  const auto f = [&](const char* id) { return node_of(graph, "Function", id); };
  const auto i = [&](const char* id) { return node_of(graph, "Interface", id); };
  add_edge(graph, i("main.Shape"), f("main.Shape.Area"), "HAS_METHOD");
  add_edge(graph, i("main.Mover"), f("main.Mover.Move"), "HAS_METHOD");
  add_edge(graph, i("app.Scalable"), f("app.Scalable.scale"), "HAS_METHOD");
  add_edge(graph, f("main.main"), f("main.helper"), "REFERENCES_FN");
  return graph_handle;
}

class GoDeadCode : public SharedGraphTest<GoDeadCodeCase, go_graph> {};

TEST_P(GoDeadCode, AnswersItsRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

std::vector<std::string> reported(std::vector<std::string> ids) {
  for (std::string& id : ids) id = S(id);
  return ids;
}

const std::vector<GoDeadCodeCase> kGoDeadCodeCases = {
    {"go functions nothing reaches", "CALL dead_code() YIELD node RETURN node.id",
     reported({"main.counter.init", "lib.init", "main.table.Len", "main.Len", "main.square.Perimeter",
               "main.point.Move2", "app.Scalable.scale", "main.square.scale", "app.Box.String", "main.neverUsed"})},
    {"every reported row has its file", "CALL dead_code() YIELD node WHERE node.file_path IS NULL RETURN node.id",
     {}},
    {"reported rows carry their file",
     "CALL dead_code() YIELD node WHERE node.id STARTS WITH 'main.square' RETURN node.id, node.file_path",
     {S("main.square.Perimeter") + " | " + S("cmd/app/main.go"), S("main.square.scale") + " | " + S("cmd/app/main.go")}},
};

INSTANTIATE_TEST_SUITE_P(Statements, GoDeadCode, ::testing::ValuesIn(kGoDeadCodeCases),
                         [](const auto& info) { return case_name(info.param.label); });

struct SignatureCase {
  std::string signature;
  std::optional<std::int64_t> count;
};

TEST(GoSignatureParameterCount, CountsTheFirstParameterList) {
  const std::vector<SignatureCase> cases = {
      {"Area() float64", 0},
      {"Read(p []byte) (n int, err error)", 1},
      {"Swap(i, j int)", 2},
      {"Do(f func(a, b int) error, xs ...int)", 2},
      {"Get(m map[string]struct{ a, b int }) error", 1},
      {"Apply(fn func(T) (U, error))", 1},
      {"Multi(\n\ta int,\n\tb int,\n)", 2},
      {"Area", std::nullopt},
      {"Broken(a int", std::nullopt},
  };
  for (const SignatureCase& c : cases)
    EXPECT_EQ(analysis::go_signature_parameter_count(c.signature), c.count) << c.signature;
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
