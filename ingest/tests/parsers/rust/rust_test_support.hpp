#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/rust/rust_parser.hpp"

namespace vantrel::ingest::rust::testing {

inline constexpr const char* kRoot = "/r";
inline constexpr const char* kFilePath = "/r/src/m.rs";  // module "crate::src::m"

// The result of parsing `source` as the file `path` under `root`, without touching the file system.
inline ParseResult parse_rust(std::string_view source, const char* path = kFilePath, const char* root = kRoot) {
  return RustParser().parse_text(path, root, source);
}

// The one record of `records` whose qualified name is `name`; fails the test when there is not exactly one.
template <typename Record>
const Record& only_named(const std::vector<Record>& records, std::string_view name) {
  const auto count =
      std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.qualified_name == name; });
  EXPECT_EQ(count, 1) << "records named " << name;
  static const Record missing{};
  const auto found =
      std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.qualified_name == name; });
  return found == records.end() ? missing : *found;
}

template <typename Record>
std::vector<std::string> qualified_names(const std::vector<Record>& records) {
  std::vector<std::string> names;
  for (const Record& r : records) names.push_back(r.qualified_name);
  return names;
}

// The readable name of a table case, for test names.
template <typename Case>
std::string param_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

}  // namespace vantrel::ingest::rust::testing
