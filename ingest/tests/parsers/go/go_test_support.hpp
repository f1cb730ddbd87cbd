#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/go/go_parser.hpp"
#include "parsers/shared/record_lookup.hpp"

namespace vantrel::ingest {

// Readable failure output for call lists.
inline void PrintTo(const CallSite& call, std::ostream* os) {
  *os << call.target << "@" << call.line;
  constexpr const char* kBindings[] = {"", " package scope", " local", " class"};
  *os << kBindings[static_cast<int>(call.binding)];
  if (!call.receiver_type.empty()) *os << " on " << call.receiver_type;
}


inline void PrintTo(const NameRef& ref, std::ostream* os) {
  *os << ref.name << "@" << ref.line << (ref.target == RefTarget::method ? " method" : "")
      << (ref.qualified ? " qualified" : "");
}

}  // namespace vantrel::ingest

namespace vantrel::ingest::go::testing {

inline constexpr const char* kRoot = "/w/proj";
inline constexpr const char* kFilePath = "/w/proj/util.go";  // module "<package>" at the root

// The result of parsing `source` as the file `path` under `root`, without touching the file system.
inline ParseResult parse_go(std::string_view source, const char* path = kFilePath, const char* root = kRoot) {
  return GoParser().parse_text(path, root, source);
}

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;

// A call site of which the source says nothing beyond its target and line.
inline CallSite site(std::string target, std::uint32_t line) {
  CallSite call;
  call.target = std::move(target);
  call.line = line;
  return call;
}

// A call of a bare name looked up in the package scope.
inline CallSite bare(std::string target, std::uint32_t line) {
  CallSite call = site(std::move(target), line);
  call.binding = CallBinding::module_scope;
  return call;
}

// The name generator of the case tables: every case carries a readable `name` of letters, digits and "_".
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace vantrel::ingest::go::testing
