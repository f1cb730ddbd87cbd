/*
 * Tests the links between Rust code and the Python names it is exposed under.
 * resolve_pyo3_bindings pairs Python methods with Rust methods by owner and name, and
 * resolve_ffi_exposures links each module function to the classes and functions it exposes. Both
 * read flags from the extra properties of parsed items, so the builders below set exactly those
 * flags and the results are compared as ordered lines of text.
 */
#include "builder/binding_edges/binding_edges.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "resolution_fixture.hpp"

namespace vantrel::ingest::binding_edges {
namespace {

using Strings = std::vector<std::string>;

// Both the method flag and the is_pymethod property are set; a test that needs an item without the
// property clears it afterwards.
ParsedFunction rust_method(std::string qualified_name) {
  ParsedFunction f = test_fixture::fn(std::move(qualified_name), "src/lib.rs");
  f.is_method = true;
  f.extra.set_json("is_pymethod", true);
  return f;
}

ParsedFunction py_method(std::string qualified_name) {
  ParsedFunction f = test_fixture::fn(std::move(qualified_name), "pkg/graph.py");
  f.is_method = true;
  return f;
}

Strings binding_lines(std::span<const ParsedFunction> functions) {
  Strings out;
  for (const BindingPair& p : resolve_pyo3_bindings(functions)) out.push_back(p.py_function + " -> " + p.rust_function);
  return out;
}

// Owner and method are the last two pieces of the qualified name, so both Python methods ending in
// Graph.add meet the Rust method Graph::add whatever comes before. X.run matches two Rust methods
// and is left unbound, since the choice would be ambiguous.
TEST(Pyo3Bindings, APythonMethodBindsTheOneRustMethodOfItsOwnerAndName) {
  ParsedFunction plain_function = py_method("pkg.graph.Graph.add");
  plain_function.is_method = false;
  ParsedFunction unflagged = rust_method("lib::Graph::remove");
  unflagged.extra.clear();
  const std::vector<ParsedFunction> functions = {
      rust_method("lib::graph::Graph::add"), rust_method("a::X::run"), rust_method("b::X::run"),
      rust_method("Graph"),  // no "::": not indexed
      unflagged,
      py_method("pkg.graph.Graph.add"), py_method("other.Graph.add"),  // several Python methods, one Rust method
      py_method("m.X.run"),                                            // shared by two Rust methods
      py_method("mod.add"),                                            // two pieces only
      plain_function,                                                  // not a method
      py_method("pkg.Graph.remove")};                                  // Rust side not a pymethod
  EXPECT_EQ(binding_lines(functions),
            (Strings{"pkg.graph.Graph.add -> lib::graph::Graph::add", "other.Graph.add -> lib::graph::Graph::add"}));
}

// Splitting ".Graph.add" gives an empty piece, "Graph" and "add". That makes three, enough for a
// binding, where "mod.add" with two is not.
TEST(Pyo3Bindings, EmptyPiecesCountAsPieces) {
  const std::vector<ParsedFunction> functions = {rust_method("::Graph::add"), py_method(".Graph.add")};
  EXPECT_EQ(binding_lines(functions), (Strings{".Graph.add -> ::Graph::add"}));
}

// Takes the extra properties as given, so a test can also pass values of the wrong type or
// spelling.
ParsedFunction flagged(std::string qualified_name,
                       std::initializer_list<std::pair<const std::string, nlohmann::json>> extras,
                       bool is_method = false) {
  ParsedFunction f = test_fixture::fn(std::move(qualified_name), "src/lib.rs");
  f.extra = ExtraProperties(extras);
  f.is_method = is_method;
  return f;
}

ParsedClass pyclass(std::string qualified_name, std::string name, nlohmann::json py_name) {
  ParsedClass c;
  c.qualified_name = std::move(qualified_name);
  c.name = std::move(name);
  c.kind = "struct";
  c.extra.set_json("is_pyclass", true);
  // A null argument leaves the property out altogether; any other JSON value is stored, even one
  // that is not a string.
  if (!py_name.is_null()) c.extra.set_json("py_name", py_name);
  return c;
}

Strings exposure_lines(std::span<const ParsedFunction> functions, std::span<const ParsedClass> classes) {
  Strings out;
  for (const FfiExposure& e : resolve_ffi_exposures(functions, classes)) {
    out.push_back(e.module_fn + " -> " + e.target_qname + " as " + e.py_name + " (" + std::string(e.target_label) + ")");
  }
  return out;
}

// The rows run module by module, with classes before functions and each in input order.
TEST(FfiExposures, EveryModuleFunctionExposesEveryClassThenEveryFunction) {
  ParsedClass plain;
  plain.qualified_name = "lib::Hidden";
  plain.name = "Hidden";
  // The numeric py_name of Node is not usable as a name, so the class is exposed under its own
  // name. Hidden lacks the is_pyclass flag and appears nowhere.
  const std::vector<ParsedClass> classes = {pyclass("lib::GraphImpl", "GraphImpl", "Graph"),
                                            pyclass("lib::Node", "Node", nlohmann::json(std::int64_t{3})), plain};
  // ffi_kind has to equal "pyo3" exactly, so a change of case or a trailing space leaves the
  // function out, and methods are left out too. module_a has the right ffi_kind but, being a
  // module, is not exposed as a function; module_b shows that a module needs no ffi_kind.
  const std::vector<ParsedFunction> functions = {
      flagged("lib::module_a", {{"is_pymodule", true}, {"ffi_kind", "pyo3"}}),
      flagged("lib::load", {{"ffi_kind", "pyo3"}, {"py_name", "load_graph"}}),
      flagged("lib::save", {{"ffi_kind", "pyo3"}}),
      flagged("lib::Graph::run", {{"ffi_kind", "pyo3"}}, true),
      flagged("lib::upper", {{"ffi_kind", "PyO3"}}),
      flagged("lib::spaced", {{"ffi_kind", "pyo3 "}}),
      flagged("lib::module_b", {{"is_pymodule", true}})};
  EXPECT_EQ(exposure_lines(functions, classes),
            (Strings{"lib::module_a -> lib::GraphImpl as Graph (Struct)", "lib::module_a -> lib::Node as Node (Struct)",
                     "lib::module_a -> lib::load as load_graph (Function)",
                     "lib::module_a -> lib::save as save (Function)",
                     "lib::module_b -> lib::GraphImpl as Graph (Struct)", "lib::module_b -> lib::Node as Node (Struct)",
                     "lib::module_b -> lib::load as load_graph (Function)",
                     "lib::module_b -> lib::save as save (Function)"}));
}

TEST(FfiExposures, NoModuleFunctionExposesNothing) {
  const std::vector<ParsedClass> classes = {pyclass("lib::Graph", "Graph", nullptr)};
  // The flag must be a JSON boolean: the string "true" does not make lib::m a module, so the class
  // and the function have nothing to expose them.
  const std::vector<ParsedFunction> functions = {flagged("lib::load", {{"ffi_kind", "pyo3"}}),
                                                 flagged("lib::m", {{"is_pymodule", "true"}})};
  EXPECT_TRUE(resolve_ffi_exposures(functions, classes).empty());
  EXPECT_TRUE(resolve_ffi_exposures({}, {}).empty());
  EXPECT_TRUE(resolve_pyo3_bindings({}).empty());
}

}  // namespace
}  // namespace vantrel::ingest::binding_edges
