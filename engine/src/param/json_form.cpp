#include "param/json_form.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "datatypes/datetime_pattern.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/zoned_datetime.hpp"
#include "json_release/json_tree_release.hpp"

namespace tessel::param {

using datatypes::Value;
using datatypes::ValueKind;
using nlohmann::json;

namespace {

using vantrel::json_release::JsonTreeRelease;
using vantrel::json_release::JsonTreeUnwindRelease;

// Every tree below is built member by member into a named tree that is taken apart when a refusal unwinds
// through its building: the library's destructor of a non-empty array or object allocates (see
// json_tree_release.hpp), so neither a partly built tree nor a member that could not be put in may be left
// to it. That is also why no tree is built from an initializer list, whose members are temporary trees.

// Puts `member` under `key`; a member the insert could not take is taken apart here. The key is made here
// too, and the member is swapped in: the library's assignment takes its operand by value, a copy that would
// be left to the destructor when the insert is refused.
void put_member(json& object, std::string_view key, json member) {
  const JsonTreeRelease release(member);
  object[std::string(key)].swap(member);
}

void push_member(json& array, json member) {
  const JsonTreeRelease release(member);
  array.push_back(std::move(member));
}

json props_to_json(const datatypes::PropMap& map) {
  json out = json::object();
  const JsonTreeUnwindRelease release(out);
  for (const auto& [key, value] : map) put_member(out, key, value_to_tagged_json(value));
  return out;
}

}  // namespace

json float_to_tagged_json(double value) {
  if (!std::isfinite(value)) return nullptr;
  return json(value);
}

json node_to_json(const datatypes::NodeValue& node) {
  json out = json::object();
  const JsonTreeUnwindRelease release(out);
  out["id"] = node.id;
  json& labels = out["labels"] = json::array();
  for (const std::string& label : node.labels) labels.push_back(label);
  put_member(out, "properties", props_to_json(node.properties));
  return out;
}

json relationship_to_json(const datatypes::RelValue& rel) {
  json out = json::object();
  const JsonTreeUnwindRelease release(out);
  out["id"] = rel.id;
  out["start"] = rel.start_id;
  out["end"] = rel.end_id;
  out["type"] = rel.rel_type;
  put_member(out, "properties", props_to_json(rel.properties));
  return out;
}

json value_to_tagged_json(const Value& v) {
  switch (v.kind()) {
    case ValueKind::UniqueId: return v.as_unique_id();
    case ValueKind::NodeRef: return v.as_node_ref();
    case ValueKind::Int64: return v.as_int64();
    case ValueKind::Float64: return float_to_tagged_json(v.as_float64());
    case ValueKind::String: return v.as_string();
    case ValueKind::Boolean: return v.as_boolean();
    case ValueKind::Null: return nullptr;
    case ValueKind::DateTime: return datatypes::format_iso_date(v.as_date());
    case ValueKind::Timestamp: {
      std::string text;
      datatypes::append_datetime_pattern(text, v.as_timestamp(), datatypes::kFractionPattern);
      return text;
    }
    case ValueKind::LocalTime: return datatypes::format_time_of_day(v.as_local_time());
    case ValueKind::Time: return datatypes::format_time_with_offset(v.as_time().nanos, v.as_time().offset_secs);
    case ValueKind::ZonedDateTime: {
      std::string text;
      datatypes::append_zoned_datetime(text, v.as_zoned());
      return text;
    }
    case ValueKind::Point: {
      json out = json::object();
      const JsonTreeUnwindRelease release(out);
      out["latitude"] = float_to_tagged_json(v.as_point().lat);
      out["longitude"] = float_to_tagged_json(v.as_point().lon);
      return out;
    }
    case ValueKind::Duration: {
      const datatypes::Duration& d = v.as_duration();
      json out = json::object();
      const JsonTreeUnwindRelease release(out);
      out["months"] = d.months;
      out["days"] = d.days;
      out["seconds"] = d.seconds;
      if (d.nanos != 0) out["nanoseconds"] = d.nanos;
      return out;
    }
    case ValueKind::Node: return node_to_json(v.as_node());
    case ValueKind::Relationship: return relationship_to_json(v.as_relationship());
    case ValueKind::Path: {
      json out = json::object();
      const JsonTreeUnwindRelease release(out);
      json& nodes = out["nodes"] = json::array();
      for (const auto& n : v.as_path().nodes) push_member(nodes, node_to_json(n));
      json& rels = out["relationships"] = json::array();
      for (const auto& r : v.as_path().rels) push_member(rels, relationship_to_json(r));
      return out;
    }
    case ValueKind::List: {
      json out = json::array();
      const JsonTreeUnwindRelease release(out);
      for (const Value& e : v.as_list()) push_member(out, value_to_tagged_json(e));
      return out;
    }
    case ValueKind::Map: return props_to_json(v.as_map());
  }
  return nullptr;
}

}  // namespace tessel::param
