#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <string_view>
#include <vector>

#include "parsers/cpp/cpp_parser.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/shared/record_lookup.hpp"

namespace vantrel::ingest::cpp::testing {

// Files directly under the root have the module "M", as the examples of the record rules assume.
inline ParseResult parse_cpp(std::string_view source, const char* path = "/w/proj/M.cpp") {
  return CppParser(Flavour::cpp).parse_text(path, "/w/proj", source);
}
inline ParseResult parse_c(std::string_view source, const char* path = "/w/proj/M.c") {
  return CppParser(Flavour::c).parse_text(path, "/w/proj", source);
}
inline ParseResult parse_as(Flavour flavour, std::string_view source) {
  return flavour == Flavour::cpp ? parse_cpp(source) : parse_c(source);
}

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;

// "name:type" per parameter ("name" alone without a type), joined by ",".
inline std::string parameter_text(const ParsedFunction& function) {
  std::string text;
  for (const ParsedParameter& p : function.parameters) {
    if (!text.empty()) text += ',';
    text += p.name;
    if (p.type_annotation) text += ":" + *p.type_annotation;
    if (p.kind == ParameterKind::variadic) text += "[variadic]";
  }
  return text;
}

// Runs `work` on a thread with a small stack, as a parser-pool thread may have; returns once it finished.
template <typename Work>
void run_on_small_stack(Work work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
  pthread_t thread;
  auto start = [](void* argument) -> void* {
    (*static_cast<Work*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, start, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace vantrel::ingest::cpp::testing
