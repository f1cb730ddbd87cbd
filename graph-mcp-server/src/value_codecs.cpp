/*
 * Turns the manifest's list of codec entries into one shared, immutable set. Each entry is checked
 * for its property and kind, then handed to the parser for that kind, which returns a codec or an
 * error. Errors travel up as text: the entry's position is put in front where the fault is found,
 * and the outer reader adds the name of the manifest key.
 */
#include "value_codecs.hpp"

#include <vector>

#include "param/query_params.hpp"

namespace tessel::mcp {

namespace {

using graph::engine::ValueCodec;

// A text as the messages show it: double-quoted, with backslash escapes.
std::string json_quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// Null means either that the key is absent or that its value is not a string, so callers give one
// message for both. The pointer refers into `object` and is good only while that object lives
// unchanged.
const nlohmann::json* text_member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &*found : nullptr;
}

std::expected<ValueCodec, std::string> parse_prefix(const std::string& at, const nlohmann::json& entry) {
  const nlohmann::json* prefix = text_member(entry, "prefix");
  if (prefix == nullptr) return std::unexpected(at + " (prefix) requires `prefix` (string)");
  ValueCodec::StoredType stored_type = ValueCodec::StoredType::Int;
  // Without a `stored_type` the codec stores int; a word other than the three is refused, never
  // defaulted.
  if (const nlohmann::json* type = text_member(entry, "stored_type")) {
    const auto& word = type->get_ref<const std::string&>();
    if (word == "float") stored_type = ValueCodec::StoredType::Float;
    else if (word == "str") stored_type = ValueCodec::StoredType::Str;
    else if (word != "int") return std::unexpected(at + ".stored_type = " + json_quoted(word) + " invalid (int | float | str)");
  }
  return ValueCodec::prefix(prefix->get<std::string>(), stored_type);
}

// The manifest maps text to value, but the table is built the other way round, keyed by the value.
// JSON keys are already unique, so only the values need a duplicate check.
std::expected<ValueCodec, std::string> parse_map(const std::string& at, const nlohmann::json& entry) {
  const auto found = entry.find("map");
  if (found == entry.end() || !found->is_object()) {
    return std::unexpected(at + " (map) requires `map` (mapping of string \u2192 value)");
  }
  ValueCodec::Table table;
  for (const auto& [key, value] : found->items()) {
    // `try_emplace` leaves an existing entry alone and reports false. For {"a": 1, "b": 1}, 1 is
    // first stored with "a", then the insert for "b" fails and the map is refused.
    if (!table.try_emplace(param::value_from_json(value), key).second) {
      return std::unexpected(at +
                             ".map is not bijective \u2014 two keys map to the same value, so the result-side encode "
                             "would be ambiguous");
    }
  }
  return ValueCodec::map(std::move(table));
}

std::expected<ValueCodec, std::string> parse_regex(const std::string& at, const nlohmann::json& entry) {
  const nlohmann::json* match = text_member(entry, "match");
  if (match == nullptr) return std::unexpected(at + " (regex) requires `match` (regex string)");
  // Built with an empty template only to test the pattern, so a bad `match` is reported before a
  // missing `decode`. This codec is replaced once the real template is known.
  auto codec = ValueCodec::regex(match->get_ref<const std::string&>(), "");
  if (!codec) {
    return std::unexpected(at + ".match " + json_quoted(match->get<std::string>()) + " is not a valid regex: " + codec.error());
  }
  const nlohmann::json* decode = text_member(entry, "decode");
  if (decode == nullptr) return std::unexpected(at + " (regex) requires `decode` (replacement template)");
  codec = ValueCodec::regex(match->get_ref<const std::string&>(), decode->get<std::string>());
  const auto encode = entry.find("encode");
  // A null `encode` counts as absent, and the codec is returned with its decode side alone. Once a
  // mapping is given, both `match` and `replace` are required.
  if (encode == entry.end() || encode->is_null()) return codec;
  if (!encode->is_object()) return std::unexpected(at + ".encode must be a mapping {match, replace}");
  const nlohmann::json* encode_match = text_member(*encode, "match");
  if (encode_match == nullptr) return std::unexpected(at + ".encode.match (regex) is required");
  const nlohmann::json* replace = text_member(*encode, "replace");
  if (replace == nullptr) return std::unexpected(at + ".encode.replace (template) is required");
  // The decode codec is moved into this call, so `codec` must not be used afterwards; the result
  // carries both directions.
  auto both = std::move(*codec).with_regex_encode(encode_match->get_ref<const std::string&>(), replace->get<std::string>());
  if (!both) {
    return std::unexpected(at + ".encode.match " + json_quoted(encode_match->get<std::string>()) + " is not valid: " +
                           both.error());
  }
  return both;
}

}  // namespace

// `at` starts every message, so a third entry without a kind gives "value_codecs[2].kind is
// required (prefix | map | regex)". The property is checked before the kind, so an entry lacking
// both is reported for its property.
std::expected<graph::engine::NamedValueCodec, std::string> parse_value_codec(std::size_t index, const nlohmann::json& entry) {
  const std::string at = "value_codecs[" + std::to_string(index) + "]";
  if (!entry.is_object()) return std::unexpected(at + " must be a mapping");
  const nlohmann::json* property = text_member(entry, "property");
  if (property == nullptr) return std::unexpected(at + ".property (string) is required");
  const nlohmann::json* kind = text_member(entry, "kind");
  if (kind == nullptr) return std::unexpected(at + ".kind is required (prefix | map | regex)");
  const auto& word = kind->get_ref<const std::string&>();
  // The empty error is a placeholder: each branch below either overwrites it or returns, so it
  // never reaches the caller.
  std::expected<ValueCodec, std::string> codec = std::unexpected(std::string());
  if (word == "prefix") codec = parse_prefix(at, entry);
  else if (word == "map") codec = parse_map(at, entry);
  else if (word == "regex") codec = parse_regex(at, entry);
  else return std::unexpected(at + ".kind = " + json_quoted(word) + " is not supported (prefix | map | regex)");
  if (!codec) return std::unexpected(std::move(codec.error()));
  return graph::engine::NamedValueCodec{property->get<std::string>(), std::move(*codec)};
}

std::expected<std::shared_ptr<const graph::engine::ValueCodecSet>, std::string> read_value_codecs(
    const std::optional<nlohmann::json>& value_codecs) {
  if (!value_codecs) return nullptr;
  // A JSON null that is present is not an array and is refused here, unlike an absent optional.
  if (!value_codecs->is_array()) return std::unexpected(std::string("extensions.value_codecs must be a list of codec mappings"));
  std::vector<graph::engine::NamedValueCodec> codecs;
  for (std::size_t i = 0; i < value_codecs->size(); ++i) {
    auto codec = parse_value_codec(i, (*value_codecs)[i]);
    if (!codec) return std::unexpected("extensions.value_codecs parse failed: " + codec.error());
    codecs.push_back(std::move(*codec));
  }
  if (codecs.empty()) return nullptr;
  // Reached only when every entry has parsed, so a partly read list never becomes a set.
  return std::make_shared<const graph::engine::ValueCodecSet>(std::move(codecs));
}

}  // namespace tessel::mcp
