/*
 * Turns a RecordSpec into two things: the JSON Schema a caller reads and the decoded object a
 * handler reads. input_schema goes through generate_schema and field_schema, then hands the tree
 * to shared ownership. decode_record goes through unknown_field and check_value, and stops at the
 * first refusal with a message. Both paths ask is_optional whether a field may be left out, so a
 * new FieldKind needs a case in field_schema and check_value, and in is_optional if it may be
 * absent.
 */
#include "server/args/record_spec.hpp"

#include <algorithm>
#include <limits>

#include "json_release/json_tree_release.hpp"
#include "json_release/shared_json_tree.hpp"
#include "server/args/revs_request.hpp"

namespace ferrule::args {
namespace {

constexpr std::string_view kDialect = "https://json-schema.org/draft/2020-12/schema";

// The schemas are built member by member, each member made before its value (`slot = value` rather than
// `schema["k"] = value`, whose value would wait in a temporary while the member is allocated), and released
// leaves first when a refused allocation unwinds through them: the library's destructor allocates.
// `"type": [first, second]`, built in place rather than from an initializer list, whose copies are let go by
// the library's destructor.
void set_type_pair(nlohmann::json& schema, const char* first, const char* second) {
  // Indexing inserts a null member when there is none, and the reference then fills that member
  // where it stands, so a half-built pair already belongs to the tree the caller's guard takes
  // apart. The order is kept: "string" and "null" give ["string", "null"].
  nlohmann::json& type = schema["type"];
  type = nlohmann::json::array();
  type.push_back(first);
  type.push_back(second);
}

// The switch writes the part that depends on the kind; the description and default are then added
// alike for each kind. The guard acts only when an exception leaves, so the schema returned by
// name stays whole.
nlohmann::json field_schema(const FieldSpec& field) {
  nlohmann::json schema = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release_schema(schema);
  switch (field.kind) {
    case FieldKind::text: schema["type"] = "string"; break;
    case FieldKind::optional_text: set_type_pair(schema, "string", "null"); break;
    // Unsigned fields are integers with a minimum of 0 and no `format`: JSON Schema defines no unsigned format,
    // and strict validators refuse a schema that names an unknown one.
    case FieldKind::uint:
      schema["type"] = "integer";
      schema["minimum"] = 0;
      break;
    // The two kinds share one schema and differ only in the word check_value uses for the expected
    // type.
    case FieldKind::optional_uint:
    case FieldKind::optional_uint64:
      set_type_pair(schema, "integer", "null");
      schema["minimum"] = 0;
      break;
    case FieldKind::boolean: schema["type"] = "boolean"; break;
    // The reference resolves from the root of the finished schema, so it holds only because
    // generate_schema adds "RevsRequest" under "$defs" whenever a field has this kind.
    case FieldKind::optional_revs: {
      nlohmann::json& choices = schema["anyOf"];
      choices = nlohmann::json::array();
      choices.push_back(nlohmann::json::object());
      choices.back()["$ref"] = "#/$defs/RevsRequest";
      choices.push_back(nlohmann::json::object());
      choices.back()["type"] = "null";
      break;
    }
    case FieldKind::optional_object:
      set_type_pair(schema, "object", "null");
      // Leaves the object's own keys open, as check_value does when it asks only that the value be
      // an object.
      schema["additionalProperties"] = true;
      break;
    case FieldKind::optional_text_list: {
      set_type_pair(schema, "array", "null");
      nlohmann::json& items = schema["items"];
      items = nlohmann::json::object();
      items["type"] = "string";
      break;
    }
  }
  schema["description"] = field.description;
  if (field.default_value) schema["default"] = *field.default_value;
  return schema;
}

// Decides three things at once: whether a field can appear in "required", whether an explicit null
// counts as absent, and whether a missing key without a default is refused. An optional kind left
// off this list would be treated as mandatory.
bool is_optional(FieldKind kind) {
  return kind == FieldKind::optional_text || kind == FieldKind::optional_uint ||
         kind == FieldKind::optional_uint64 || kind == FieldKind::optional_revs ||
         kind == FieldKind::optional_object || kind == FieldKind::optional_text_list;
}

// Properties and required names grow in separate locals and are moved in when complete. Those two
// have guards that run at every scope end, finding only what the move left; the schema itself is
// returned, so its guard must act on unwinding alone. Each guard is declared after its tree and
// therefore runs before that tree's destructor.
nlohmann::json generate_schema(const RecordSpec& record) {
  nlohmann::json schema = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release_schema(schema);
  schema["$schema"] = kDialect;
  schema["title"] = record.type_name;
  if (record.description) schema["description"] = *record.description;
  schema["type"] = "object";
  nlohmann::json properties = nlohmann::json::object();
  const vantrel::json_release::JsonTreeRelease release_properties(properties);
  nlohmann::json required = nlohmann::json::array();
  const vantrel::json_release::JsonTreeRelease release_required(required);
  bool uses_revs = false;
  for (const FieldSpec& field : record.fields) {
    // Field names have to be unique within a record: a repeated name would overwrite the earlier
    // schema here.
    nlohmann::json& slot = properties[std::string(field.name)];
    slot = field_schema(field);
    // A default makes a field omittable even when its kind is not optional. For grep_args only
    // `pattern` lands in the list: `context` and `case_insensitive` have defaults, and the other
    // two are optional.
    if (!is_optional(field.kind) && !field.default_value) required.push_back(field.name);
    uses_revs = uses_revs || field.kind == FieldKind::optional_revs;
  }
  nlohmann::json& properties_slot = schema["properties"];
  properties_slot = std::move(properties);
  // Left out altogether when nothing is mandatory, as for ping_args.
  if (!required.empty()) {
    nlohmann::json& required_slot = schema["required"];
    required_slot = std::move(required);
  }
  if (record.deny_unknown_fields) schema["additionalProperties"] = false;
  // Added once however many fields use it; the key must match the "$ref" written in field_schema.
  if (uses_revs) {
    nlohmann::json& defs = schema["$defs"];
    defs = nlohmann::json::object();
    nlohmann::json& revs = defs["RevsRequest"];
    revs = revs_schema();
  }
  return schema;
}


// Checks a value that decode_record has found present. Null for an optional field never gets this
// far, but null for a mandatory kind does, even with a default: `depth` given as null yields
// "invalid type: null, expected usize".
std::expected<nlohmann::json, std::string> check_value(const FieldSpec& field, const nlohmann::json& value) {
  switch (field.kind) {
    case FieldKind::text:
    case FieldKind::optional_text:
      if (value.is_string()) return value;
      return std::unexpected("invalid type: " + describe_found_value(value) + ", expected a string");
    case FieldKind::uint:
    case FieldKind::optional_uint:
    case FieldKind::optional_uint64: {
      const char* expected = field.kind == FieldKind::optional_uint64 ? "u64" : "usize";
      if (const auto number = as_unsigned(value)) return nlohmann::json(*number);
      // as_unsigned has already taken every integer from 0 up, so only negatives arrive here: -1
      // is an invalid value, while 1.5 or "1" falls through to invalid type.
      if (value.is_number_integer()) {
        return std::unexpected("invalid value: " + describe_found_value(value) + ", expected " + expected);
      }
      return std::unexpected("invalid type: " + describe_found_value(value) + ", expected " + expected);
    }
    case FieldKind::boolean:
      if (value.is_boolean()) return value;
      return std::unexpected("invalid type: " + describe_found_value(value) + ", expected a boolean");
    // The round trip through RevsRequest lets one reader decide what is accepted; its error text
    // is passed on unchanged.
    case FieldKind::optional_revs: {
      auto revs = revs_from_json(value);
      if (!revs) return std::unexpected(revs.error());
      return revs_to_json(*revs);
    }
    case FieldKind::optional_object:
      if (value.is_object()) return value;
      return std::unexpected("invalid type: " + describe_found_value(value) + ", expected a map");
    case FieldKind::optional_text_list:
      if (!value.is_array()) return std::unexpected("invalid type: " + describe_found_value(value) + ", expected a sequence");
      // The message describes the first offending item, not the list: ["a", 3] gives "invalid
      // type: integer `3`, expected a string".
      for (const auto& item : value) {
        if (!item.is_string()) return std::unexpected("invalid type: " + describe_found_value(item) + ", expected a string");
      }
      return value;
  }
  return std::unexpected(std::string("internal error: unknown field kind"));
}


}  // namespace

std::string describe_found_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    // Covers the library's remaining kinds, binary and discarded.
    default: return "value";
  }
}

std::shared_ptr<const nlohmann::json> input_schema(const RecordSpec& record) {
  return vantrel::json_release::share_json_tree(generate_schema(record));
}

// The library's default object keeps its keys sorted, so "first" means first in key order, not in
// the order the caller wrote them: {"zeta": 1, "alpha": 2} with neither declared reports `alpha`.
std::optional<std::string> unknown_field(const nlohmann::json& arguments, const std::vector<std::string_view>& declared) {
  for (const auto& [key, value] : arguments.items()) {
    if (std::find(declared.begin(), declared.end(), key) != declared.end()) continue;
    std::string expected;
    for (const std::string_view name : declared) expected += (expected.empty() ? "`" : ", `") + std::string(name) + "`";
    return "unknown field `" + key + "`, expected one of " + expected;
  }
  return std::nullopt;
}

// Checks run in a fixed order: the shape, then unknown keys, then the fields as declared. With
// grep_args, {"patern": "x"} is therefore refused for the unknown `patern`, before the missing
// `pattern` is noticed.
std::expected<nlohmann::json, std::string> decode_record(const RecordSpec& record, const nlohmann::json& arguments) {
  if (!arguments.is_object()) {
    return std::unexpected("invalid type: " + describe_found_value(arguments) + ", expected struct " + std::string(record.type_name));
  }
  if (record.deny_unknown_fields) {
    std::vector<std::string_view> declared;
    for (const FieldSpec& field : record.fields) declared.push_back(field.name);
    if (auto unknown = unknown_field(arguments, declared)) return std::unexpected(std::move(*unknown));
  }
  nlohmann::json decoded = nlohmann::json::object();
  for (const FieldSpec& field : record.fields) {
    const std::string name(field.name);
    const auto it = arguments.find(name);
    const bool absent = it == arguments.end() || (it->is_null() && is_optional(field.kind));
    if (absent) {
      // The default is copied in without passing check_value, so a spec must declare one of the
      // field's own type.
      if (field.default_value) {
        decoded[name] = *field.default_value;
      } else if (!is_optional(field.kind)) {
        return std::unexpected("missing field `" + name + "`");
      }
      // An absent optional field without a default gets no key at all, and readers of the decoded
      // object take the missing key as "not given".
      continue;
    }
    auto value = check_value(field, *it);
    if (!value) return std::unexpected(value.error());
    decoded[name] = std::move(*value);
  }
  return decoded;
}

// Unlike decode_record, this gives mandatory fields without a default an empty value instead of
// refusing. For grep_args it yields `pattern` "", `context` 0 and `case_insensitive` false, with
// `glob` and `max_results` left out.
nlohmann::json default_record(const RecordSpec& record) {
  nlohmann::json decoded = nlohmann::json::object();
  for (const FieldSpec& field : record.fields) {
    const std::string name(field.name);
    if (field.default_value) {
      decoded[name] = *field.default_value;
    } else if (field.kind == FieldKind::text) {
      decoded[name] = "";
    } else if (field.kind == FieldKind::uint) {
      decoded[name] = 0;
    } else if (field.kind == FieldKind::boolean) {
      decoded[name] = false;
    }
  }
  return decoded;
}

}  // namespace ferrule::args
