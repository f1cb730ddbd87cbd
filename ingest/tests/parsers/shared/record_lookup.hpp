#pragma once

// Lookups over parse records that the parser tests of every language share.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::testing {

// The one record of `records` whose qualified name is `name`; fails the test when there is not exactly one.
template <typename Record>
const Record& only_named(const std::vector<Record>& records, std::string_view name) {
  const auto count = std::count_if(records.begin(), records.end(),
                                   [&](const Record& r) { return r.qualified_name == name; });
  EXPECT_EQ(count, 1) << "records named " << name;
  static const Record missing{};
  const auto found = std::find_if(records.begin(), records.end(),
                                  [&](const Record& r) { return r.qualified_name == name; });
  return found == records.end() ? missing : *found;
}

template <typename Record>
std::vector<std::string> qualified_names(const std::vector<Record>& records) {
  std::vector<std::string> names;
  for (const Record& r : records) names.push_back(r.qualified_name);
  return names;
}

// "type_name kind target" per type relation ("-" without a target), followed by the qualified names of the
// methods of an inherent one.
template <typename Result>
std::vector<std::string> relation_rows(const Result& result) {
  std::vector<std::string> rows;
  for (const auto& r : result.type_relations) {
    std::string row = r.type_name + " " + r.kind + " " + r.target.value_or("-");
    for (const auto& m : r.methods) row += " " + m.qualified_name;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace vantrel::ingest::testing
