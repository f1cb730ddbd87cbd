#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tessel::testing {

// The stage names of the load-timing lines in `text`, in order; every line must have the timing line's form
// (its duration is never compared).
inline std::vector<std::string> timing_stages(const std::string& text) {
  static const std::regex line(R"(\[TIMING\] stage=([a-z_.]+) dur_ms=[0-9]+\.[0-9])");
  std::vector<std::string> stages;
  std::istringstream lines(text);
  for (std::string each; std::getline(lines, each);) {
    std::smatch match;
    if (!std::regex_match(each, match, line)) {
      ADD_FAILURE() << "not a timing line: " << each;
      continue;
    }
    stages.push_back(match[1]);
  }
  return stages;
}

}  // namespace tessel::testing
