#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/python/python_parser.hpp"
#include "parsers/shared/record_lookup.hpp"

namespace vantrel::ingest::python::testing {

inline constexpr const char* kRoot = "/w/proj";
inline constexpr const char* kModulePath = "/w/proj/m.py";  // module "proj.m"

// The result of parsing `source` as the file `path` under `root`, without touching the file system.
inline ParseResult parse_python(std::string_view source, const char* path = kModulePath, const char* root = kRoot) {
  return PythonParser().parse_text(path, root, source);
}

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;

}  // namespace vantrel::ingest::python::testing
