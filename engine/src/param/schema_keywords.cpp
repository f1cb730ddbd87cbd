/*
 * Reads single keywords out of a JSON Schema object and checks which keywords may appear together
 * with which types. The readers separate three outcomes: an absent keyword is a success holding no
 * value, a malformed one is an error text, and a good one is returned. The two checks work the
 * other way round, where a returned text is the refusal and none means accepted. No state is kept
 * between calls, and the path serves only the messages.
 */
#include "param/schema_keywords.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "param/json_compare.hpp"
#include "param/json_path.hpp"

namespace tessel::param {
namespace {

// The pointer refers into object and is valid only while that lives unchanged. A key written with
// the value null is found, so the readers refuse it instead of taking it as absent.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::string quoted_name(std::string_view name) {
  std::string out;
  append_json_string_literal(out, name);
  return out;
}

std::string quoted_name_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    append_json_string_literal(out, names[i]);
  }
  out += "]";
  return out;
}

std::optional<std::string> check_schema_keywords(const nlohmann::json& object,
                                                 std::initializer_list<std::string_view> allowed,
                                                 const std::string& path) {
  // Gathers all offending keys before refusing, so one message names them all.
  std::vector<std::string> unsupported;
  for (const auto& [key, value] : object.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) unsupported.push_back(key);
  if (unsupported.empty()) return std::nullopt;
  return path + " uses unsupported JSON Schema keywords " + quoted_name_list(unsupported);
}

std::expected<std::optional<bool>, std::string> read_additional_properties(const nlohmann::json& object,
                                                                           const std::string& path) {
  const auto* value = member(object, "additionalProperties");
  // Keeps an absent keyword apart from a written false; choosing a default is left to the caller.
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) return std::unexpected(path + ".additionalProperties must be a boolean");
  return value->get<bool>();
}

std::expected<std::optional<std::vector<nlohmann::json>>, std::string> read_schema_enum(const nlohmann::json& object,
                                                                                       const std::string& path) {
  const auto* value = member(object, "enum");
  if (value == nullptr) return std::nullopt;
  if (!value->is_array() || value->empty()) return std::unexpected(path + ".enum must be a non-empty array");
  // Compares each entry with all earlier ones, so the work grows with the square of the list. For
  // ["a", "b", "b", "a"] the message names "b", whose repeat comes first.
  for (std::size_t later = 1; later < value->size(); ++later)
    for (std::size_t earlier = 0; earlier < later; ++earlier)
      if (json_values_equal((*value)[earlier], (*value)[later]))
        return std::unexpected(path + ".enum contains duplicate value " + (*value)[later].dump());
  return value->get<std::vector<nlohmann::json>>();
}

std::expected<std::optional<nlohmann::json>, std::string> read_schema_bound(const nlohmann::json& object,
                                                                           std::string_view key,
                                                                           const std::string& path,
                                                                           const ParameterTypes& types) {
  const auto* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  const std::string key_path = path + "." + std::string(key);
  if (!value->is_number()) return std::unexpected(key_path + " must be a number");
  // The unsigned test has to come first, because is_number_integer() is also true for unsigned
  // numbers and would let one above the limit through. 5 and -3 are exact; 2.5 and 1.0 are not,
  // being stored as floats.
  const bool exact = value->is_number_unsigned() ? value->get<std::uint64_t>() <= kLargestSignedInteger
                                                 : value->is_number_integer();
  if (exact) return *value;
  // With integer as the only numeric type, floats and oversized integers both end here, so even
  // 1.0 is refused.
  if (types.contains(ParameterType::Integer) && !types.contains(ParameterType::Number))
    return std::unexpected(key_path + " must be an exact signed 64-bit integer for type integer");
  // Refused even where type number is allowed, so that the bound is not silently rounded to a
  // double. Past this point only floats remain.
  if (value->is_number_unsigned())
    return std::unexpected(key_path + " integer is outside Tessel's exact signed 64-bit range");
  return *value;
}

std::expected<std::optional<std::uint64_t>, std::string> read_schema_count(const nlohmann::json& object,
                                                                          std::string_view key,
                                                                          const std::string& path) {
  const auto* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  // Parsed text stores non-negative integers as unsigned, so this one test turns away -1, 2.0 and
  // "2".
  if (!value->is_number_unsigned())
    return std::unexpected(path + "." + std::string(key) + " must be a non-negative integer");
  return value->get<std::uint64_t>();
}

std::optional<std::string> check_keyword_types(const ParameterTypes& types, const KeywordFacts& facts,
                                               const std::string& path) {
  // A keyword passes as soon as one declared type can use it: object keywords are fine for object
  // together with string. The tests run in a fixed order and only the first mismatch is reported.
  if (facts.object_keywords && !types.contains(ParameterType::Object))
    return path + " uses object keywords without type object";
  if (facts.items && !types.contains(ParameterType::Array)) return path + ".items requires type array";
  if (facts.item_counts && !types.contains(ParameterType::Array))
    return path + " uses minItems/maxItems without type array";
  // Either numeric type is enough for bounds.
  if (facts.bounds && !types.contains(ParameterType::Number) && !types.contains(ParameterType::Integer))
    return path + " uses minimum/maximum without type number or integer";
  return std::nullopt;
}

}  // namespace tessel::param
