#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "datatypes/value.hpp"
#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/index_key_hash.hpp"

namespace re2 {
class RE2;
}  // namespace re2

namespace tessel::graph::dir_graph {

// The two forms of one property: the stored form the graph keeps and the written form readers use (a prefix
// before a number or a text, a label from a table, or a regular expression whose whole-text match is
// rewritten by a template). Reading a written text gives the stored value; showing a stored value gives the
// written text. Neither direction fails: a value the codec cannot convert is left as it is.
class ValueCodec {
 public:
  enum class StoredType : std::uint8_t { Int, Float, Str };
  // Stored value -> label. Invariant: no two stored values share a label, so reading a label is unambiguous.
  using Table = hashing::FlatHashMap<datatypes::Value, std::string, LayerKeyHash, LayerKeyEq>;

  static ValueCodec prefix(std::string prefix, StoredType stored_type);
  // The caller keeps the table's labels distinct.
  static ValueCodec map(Table table);
  // A regular-expression codec that reads written texts through `match` and `decode`, and shows stored texts
  // unchanged; the pattern's compile error text when it does not compile.
  static std::expected<ValueCodec, std::string> regex(std::string_view match, std::string decode);
  // The same codec showing stored texts through `match` and `replace`; the pattern's compile error text when
  // it does not compile. Only regular-expression codecs show texts this way; the others are returned as they are.
  std::expected<ValueCodec, std::string> with_regex_encode(std::string_view match, std::string replace) &&;

  // The written form of a stored value, as a String value; none when the codec does not apply to the value.
  friend std::optional<datatypes::Value> apply_value_codec(const ValueCodec& codec, const datatypes::Value& value);
  // The stored form of a written text; none when the text does not read (the text then stays as written).
  friend std::optional<datatypes::Value> read_value_codec(const ValueCodec& codec, std::string_view written);

 private:
  struct Prefix {
    std::string prefix;
    StoredType stored_type;
  };
  struct Labels {
    Table shown;
    hashing::FlatHashMap<std::string, datatypes::Value> stored;
  };
  struct Regex {
    std::shared_ptr<const re2::RE2> match;
    std::string decode;
    // None: stored texts are shown unchanged.
    std::shared_ptr<const re2::RE2> encode_match;
    std::string encode_replace;
  };
  explicit ValueCodec(std::variant<Prefix, Labels, Regex> kind) : kind_(std::move(kind)) {}

  std::variant<Prefix, Labels, Regex> kind_;
};

std::optional<datatypes::Value> apply_value_codec(const ValueCodec& codec, const datatypes::Value& value);
std::optional<datatypes::Value> read_value_codec(const ValueCodec& codec, std::string_view written);

}  // namespace tessel::graph::dir_graph
