#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/typescript/typescript_parser.hpp"

namespace vantrel::ingest::typescript::testing {

inline constexpr const char* kRoot = "/w/web";

// The result of parsing `source` as `path` under `kRoot` (the "typescript" value for .ts and .tsx paths, the
// "javascript" value otherwise), without touching the file system.
inline ParseResult parse_script(std::string_view source, std::string_view path = "/w/web/app.ts") {
  const bool typescript = path.ends_with(".ts") || path.ends_with(".tsx") || path.ends_with(".TSX");
  return TypeScriptParser(typescript ? "typescript" : "javascript").parse_text(std::string(path), kRoot, source);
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

// Test names from a case's `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace vantrel::ingest::typescript::testing
