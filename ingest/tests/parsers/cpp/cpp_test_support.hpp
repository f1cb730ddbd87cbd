/*
 * Wraps the C and C++ parser so that a test can parse a string held in memory, and renders results
 * as short text to compare. The path is only a label passed with the source, and its default puts
 * the records in module `M`.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parsers/cpp/cpp_parser.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::cpp::testing {

// Files directly under the root have the module "M", as the examples of the record rules assume.
inline ParseResult parse_cpp(std::string_view source, const char* path = "/w/proj/M.cpp") {
  return CppParser(Flavour::cpp).parse_text(path, "/w/proj", source);
}
inline ParseResult parse_c(std::string_view source, const char* path = "/w/proj/M.c") {
  return CppParser(Flavour::c).parse_text(path, "/w/proj", source);
}
// Uses the default paths, so a case table can switch flavour without naming a file.
inline ParseResult parse_as(Flavour flavour, std::string_view source) {
  return flavour == Flavour::cpp ? parse_cpp(source) : parse_c(source);
}

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;

// "name:type" per parameter ("name" alone without a type), joined by ",".
inline std::string parameter_text(const ParsedFunction& function) {
  std::string text;
  for (const ParsedParameter& p : function.parameters) {
    // The separator goes before each entry but the first, so `f(int a, int b)` gives
    // `a:int,b:int`.
    if (!text.empty()) text += ',';
    text += p.name;
    if (p.type_annotation) text += ":" + *p.type_annotation;
    if (p.kind == ParameterKind::variadic) text += "[variadic]";
  }
  return text;
}

using vantrel::ingest::testing::run_on_small_stack;

// GoogleTest accepts only letters, digits and underscores here, and names must be unique within an
// instantiation.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace vantrel::ingest::cpp::testing
