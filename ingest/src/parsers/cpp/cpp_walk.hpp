#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/cpp/cpp_context.hpp"

namespace vantrel::ingest::cpp {

// Visits one top-level (or nested) node of a C++ file: functions and prototypes, classes, enums, typedefs,
// namespaces (which extend `scope` with "::"), templates, `extern` blocks, includes, using declarations and
// object-like macros. Both branches of a preprocessor conditional are walked. Kinds without a rule are ignored.
void walk_cpp_node(CppContext& context, TSNode node, std::string_view scope);

// The same for a C file: function definitions (never prototypes), structs, enums, typedefs, includes and
// macros, also inside `extern "C"` blocks, whose functions are marked as of C linkage as in C++.
void walk_c_node(CppContext& context, TSNode node, std::string_view scope);

}  // namespace vantrel::ingest::cpp
