#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::call_edges {

// What overload selection compares a C++ function's parameters by, read from its record once: each candidate
// of a call is weighed against every call site that names it.
struct CppParameterFamilies {
  // By argument position: the family of each positional parameter's declared type as a call's argument meets
  // it (a pointer to characters is text, not one character); the receiver is left out and the list stops at
  // the first parameter of another kind. Empty for a parameter declared without a type.
  std::vector<std::string> by_position;
  // The class each positional parameter is declared with, by its simple name (empty for one that states none),
  // every positional parameter counted.
  std::vector<std::string> classes;
  // The positions of the parameters declared as references to arrays (`char (&out)[N]`), as a bit set of the
  // first 64.
  std::uint64_t array_references = 0;
};

CppParameterFamilies cpp_parameter_families(const ParsedFunction& function);

}  // namespace vantrel::ingest::call_edges
