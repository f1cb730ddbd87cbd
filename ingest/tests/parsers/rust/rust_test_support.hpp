#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/rust/rust_parser.hpp"
#include "../shared/record_lookup.hpp"

namespace vantrel::ingest::rust::testing {

inline constexpr const char* kRoot = "/r";
inline constexpr const char* kFilePath = "/r/src/m.rs";  // module "crate::src::m"

// The result of parsing `source` as the file `path` under `root`, without touching the file system.
inline ParseResult parse_rust(std::string_view source, const char* path = kFilePath, const char* root = kRoot) {
  return RustParser().parse_text(path, root, source);
}

using ingest::testing::only_named;
using ingest::testing::qualified_names;

// The readable name of a table case, for test names.
template <typename Case>
std::string param_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

}  // namespace vantrel::ingest::rust::testing
