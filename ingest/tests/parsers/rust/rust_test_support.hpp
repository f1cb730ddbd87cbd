#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "parsers/rust/rust_parser.hpp"
#include "../shared/record_lookup.hpp"

namespace vantrel::ingest {

// Compact JSON-like text of a value (objects in key order), so that failures show records readably.
inline void PrintTo(const JsonValue& value, std::ostream* os);

inline void print_json(const JsonValue& value, std::ostream& os) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>) {
          os << "null";
        } else if constexpr (std::is_same_v<V, bool>) {
          os << (v ? "true" : "false");
        } else if constexpr (std::is_same_v<V, std::string>) {
          os << '"' << v << '"';
        } else if constexpr (std::is_same_v<V, JsonValue::Array>) {
          os << '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) os << ',';
            print_json(v[i], os);
          }
          os << ']';
        } else if constexpr (std::is_same_v<V, JsonValue::Object>) {
          os << '{';
          bool first = true;
          for (const auto& [key, item] : v) {
            if (!first) os << ',';
            first = false;
            os << '"' << key << "\":";
            print_json(item, os);
          }
          os << '}';
        } else {
          os << v;
        }
      },
      value.storage());
}

inline void PrintTo(const JsonValue& value, std::ostream* os) { print_json(value, *os); }

}  // namespace vantrel::ingest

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
