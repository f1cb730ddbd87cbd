#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferrule::args {

enum class FieldKind {
  text,
  optional_text,
  uint,
  optional_uint,
  optional_uint64,
  boolean,
  optional_revs,
  optional_object,
  optional_text_list,
};

struct FieldSpec {
  std::string_view name;
  FieldKind kind;
  std::string_view description;
  std::optional<nlohmann::json> default_value;  // declared default, shown in the schema and applied when absent
};

// One tool's argument record, declared once: the input schema and the decoding both follow from it, so the
// schema an agent reads can never disagree with what the server accepts.
struct RecordSpec {
  std::string_view type_name;
  std::optional<std::string_view> description;
  std::vector<FieldSpec> fields;
  // A key the record does not declare refuses the call ("unknown field `x`, expected one of ..."), and the schema
  // says `additionalProperties: false`: a misspelt argument is never quietly ignored. Every tool's record refuses
  // them unless it says otherwise.
  bool deny_unknown_fields = true;
};

// The 2020-12 input schema of the record. Routes build it once, when they are made, and share it with every listing.
std::shared_ptr<const nlohmann::json> input_schema(const RecordSpec& record);

// Decodes an argument object: unknown keys are ignored unless the record denies them, null counts as absent for optional fields, declared
// defaults fill missing keys. The answer is an object holding exactly the present fields, each checked for type
// and range; the error is the decoder's message ("missing field `x`", "invalid type: ...", "invalid value: ...").
std::expected<nlohmann::json, std::string> decode_record(const RecordSpec& record, const nlohmann::json& arguments);

// The refusal of the first key of `arguments` (an object) that is none of `declared`: "unknown field `x`, expected
// one of `a`, `b`"; nothing when every key is declared.
std::optional<std::string> unknown_field(const nlohmann::json& arguments, const std::vector<std::string_view>& declared);

// How a decoder names the JSON value it found where it wanted something else: "string \"x\"", "integer `3`",
// "sequence", "map", ...
std::string describe_found_value(const nlohmann::json& value);

// The record's default value: empty texts, absent optionals, declared defaults applied.
nlohmann::json default_record(const RecordSpec& record);

}  // namespace ferrule::args
