#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::binding_edges {

// A BINDS row: a Python method and the one Rust pymethod of the same owner and method name.
struct BindingPair {
  std::string py_function;
  std::string rust_function;

  friend bool operator==(const BindingPair&, const BindingPair&) = default;
};

// An EXPOSES row: a pymodule function, an item the project makes visible to Python and the name Python sees.
struct FfiExposure {
  std::string module_fn;
  std::string target_qname;
  std::string py_name;
  std::string_view target_label;  // "Struct" for a class, "Function" for a function

  friend bool operator==(const FfiExposure&, const FfiExposure&) = default;
};

// Python methods (dotted names of at least three pieces) bound to the Rust pymethod indexed under the same
// (owner, method) pair of its "::" path; a pair shared by two Rust methods binds nothing.
std::vector<BindingPair> resolve_pyo3_bindings(std::span<const ParsedFunction> functions);

// Every pymodule function exposes every pyclass and then every pyo3 function (not a method, not itself a
// pymodule) of the whole parse, under its "py_name" or else its own name.
std::vector<FfiExposure> resolve_ffi_exposures(std::span<const ParsedFunction> functions,
                                               std::span<const ParsedClass> classes);

}  // namespace vantrel::ingest::binding_edges
