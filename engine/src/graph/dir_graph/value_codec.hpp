#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "datatypes/value.hpp"
#include <absl/container/flat_hash_map.h>

#include "graph/dir_graph/index_key_hash.hpp"

namespace re2 {
class RE2;
}  // namespace re2

namespace tessel::graph::dir_graph {

// How a result column's stored values are shown to a reader: a prefix before a number or a text, a table
// from stored value to label, or a regular expression whose whole-text match is rewritten by a template.
class ValueCodec {
 public:
  enum class StoredType : std::uint8_t { Int, Float, Str };
  using Table = absl::flat_hash_map<datatypes::Value, std::string, LayerKeyHash, LayerKeyEq>;

  static ValueCodec prefix(std::string prefix, StoredType stored_type);
  static ValueCodec map(Table table);
  // The pattern's compile error text when it does not compile.
  static std::expected<ValueCodec, std::string> regex(std::string_view match, std::string decode);

  // The text the reader sees, as a String value; none when the codec does not apply to the value.
  friend std::optional<datatypes::Value> apply_value_codec(const ValueCodec& codec, const datatypes::Value& value);

 private:
  struct Prefix {
    std::string prefix;
    StoredType stored_type;
  };
  struct Regex {
    std::shared_ptr<const re2::RE2> match;
    std::string decode;
  };
  explicit ValueCodec(std::variant<Prefix, Table, Regex> kind) : kind_(std::move(kind)) {}

  std::variant<Prefix, Table, Regex> kind_;
};

std::optional<datatypes::Value> apply_value_codec(const ValueCodec& codec, const datatypes::Value& value);

}  // namespace tessel::graph::dir_graph
