#include "param/json_form.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

#include "datatypes/datetime_pattern.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/zoned_datetime.hpp"
#include "json_release/json_tree_release.hpp"

namespace tessel::param {

using datatypes::Value;
using datatypes::ValueKind;
using nlohmann::json;

namespace {

// A list or map whose member is refused memory is taken apart as the refusal unwinds: the library's
// destructor of a non-empty array or object allocates (see json_tree_release.hpp).
json props_to_json(const datatypes::PropMap& map) {
  json out = json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release(out);
  for (const auto& [key, value] : map) out[key] = value_to_tagged_json(value);
  return out;
}

}  // namespace

json float_to_tagged_json(double value) {
  if (!std::isfinite(value)) return nullptr;
  return json(value);
}

json node_to_json(const datatypes::NodeValue& node) {
  return json{{"id", node.id}, {"labels", node.labels}, {"properties", props_to_json(node.properties)}};
}

json relationship_to_json(const datatypes::RelValue& rel) {
  return json{{"id", rel.id},
              {"start", rel.start_id},
              {"end", rel.end_id},
              {"type", rel.rel_type},
              {"properties", props_to_json(rel.properties)}};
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
    case ValueKind::Point:
      return json{{"latitude", float_to_tagged_json(v.as_point().lat)},
                  {"longitude", float_to_tagged_json(v.as_point().lon)}};
    case ValueKind::Duration: {
      const datatypes::Duration& d = v.as_duration();
      json out{{"months", d.months}, {"days", d.days}, {"seconds", d.seconds}};
      if (d.nanos != 0) out["nanoseconds"] = d.nanos;
      return out;
    }
    case ValueKind::Node: return node_to_json(v.as_node());
    case ValueKind::Relationship: return relationship_to_json(v.as_relationship());
    case ValueKind::Path: {
      json nodes = json::array();
      for (const auto& n : v.as_path().nodes) nodes.push_back(node_to_json(n));
      json rels = json::array();
      for (const auto& r : v.as_path().rels) rels.push_back(relationship_to_json(r));
      return json{{"nodes", std::move(nodes)}, {"relationships", std::move(rels)}};
    }
    case ValueKind::List: {
      json out = json::array();
      const vantrel::json_release::JsonTreeUnwindRelease release(out);
      for (const Value& e : v.as_list()) out.push_back(value_to_tagged_json(e));
      return out;
    }
    case ValueKind::Map: return props_to_json(v.as_map());
  }
  return nullptr;
}

}  // namespace tessel::param
