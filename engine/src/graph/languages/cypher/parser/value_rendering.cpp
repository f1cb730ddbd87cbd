// The diagnostic rendering of values: every value names its kind and shows its payload in full, so error texts
// that quote a value tell a string "1" from the integer 1 and a null from a missing value.
#include "datatypes/local_datetime.hpp"
#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/languages/cypher/structural_text.hpp"

namespace tessel::graph::languages::cypher {

namespace {

using datatypes::ValueKind;

void append_float(std::string& out, double v) { append_structural_float(out, v); }

// Entries follow the map's own iteration order, and each is written as a parenthesised pair of key
// and value. Values go back through append_value_rendering, so a map inside a map is rendered in
// full at every level. A map holding a=1 and b=null gives two pairs whose values read Int64(1) and
// Null, and an empty map gives PropMap([]).
void append_map(std::string& out, const datatypes::PropMap& map) {
  out += "PropMap([";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += '(';
    append_structural_text(out, key);
    out += ", ";
    append_value_rendering(out, value);
    out += ')';
  }
  out += "])";
}

void append_labels(std::string& out, const std::vector<std::string>& labels) {
  out += '[';
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (k > 0) out += ", ";
    append_structural_text(out, labels[k]);
  }
  out += ']';
}

void append_node(std::string& out, const datatypes::NodeValue& n) {
  out += "NodeValue { id: " + std::to_string(n.id) + ", labels: ";
  append_labels(out, n.labels);
  out += ", properties: ";
  append_map(out, n.properties);
  out += " }";
}

// The endpoints appear as ids only, so rendering a relationship does not pull in its nodes. A path
// shows its nodes because it lists them separately.
void append_rel(std::string& out, const datatypes::RelValue& r) {
  out += "RelValue { id: " + std::to_string(r.id) + ", start_id: " + std::to_string(r.start_id) +
         ", end_id: " + std::to_string(r.end_id) + ", rel_type: ";
  append_structural_text(out, r.rel_type);
  out += ", properties: ";
  append_map(out, r.properties);
  out += ", incarnation: ";
  out += datatypes::rel_incarnation_text(r.incarnation);
  out += " }";
}

// The callback writes one item straight into the shared buffer, and this function adds just the
// brackets and separators. That lets the same loop serve path nodes, path relationships and list
// items.
template <typename T, typename F>
void append_list(std::string& out, const std::vector<T>& items, F each) {
  out += '[';
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out += ", ";
    each(out, items[k]);
  }
  out += ']';
}

}  // namespace

// Appends to the buffer without clearing it, so callers can build a message around the value.
// Cases that call open() leave by break and share the closing parenthesis at the end: the integer
// 7 gives Int64(7). Cases that write a complete form of their own leave by return, since a break
// there would add a stray parenthesis, as in Null).
void append_value_rendering(std::string& out, const Value& v) {
  const auto open = [&](std::string_view name) {
    out += name;
    out += '(';
  };
  // There is no default, so a kind without a case here would be rendered as a lone closing
  // parenthesis.
  switch (v.kind()) {
    case ValueKind::UniqueId: open("UniqueId"); out += std::to_string(v.as_unique_id()); break;
    case ValueKind::Int64: open("Int64"); out += std::to_string(v.as_int64()); break;
    case ValueKind::Float64: open("Float64"); append_float(out, v.as_float64()); break;
    case ValueKind::String: open("String"); append_structural_text(out, v.as_string()); break;
    case ValueKind::Boolean: open("Boolean"); out += v.as_boolean() ? "true" : "false"; break;
    case ValueKind::DateTime: open("DateTime"); datatypes::append_iso_date(out, v.as_date()); break;
    case ValueKind::Point:
      out += "Point { lat: ";
      append_float(out, v.as_point().lat);
      out += ", lon: ";
      append_float(out, v.as_point().lon);
      out += " }";
      return;
    case ValueKind::Null: out += "Null"; return;
    case ValueKind::NodeRef: open("NodeRef"); out += std::to_string(v.as_node_ref()); break;
    case ValueKind::Duration: {
      const auto& d = v.as_duration();
      out += "Duration { months: " + std::to_string(d.months) + ", days: " + std::to_string(d.days) +
             ", seconds: " + std::to_string(d.seconds) + ", nanos: " + std::to_string(d.nanos) + " }";
      return;
    }
    case ValueKind::Node: open("Node"); append_node(out, v.as_node()); break;
    case ValueKind::Relationship: open("Relationship"); append_rel(out, v.as_relationship()); break;
    // The path is wrapped twice, in Path( ) and in PathValue { }, so this case closes its own
    // brace and then breaks for the outer parenthesis. An empty path gives Path(PathValue { nodes:
    // [], rels: [] }).
    case ValueKind::Path:
      open("Path");
      out += "PathValue { nodes: ";
      append_list(out, v.as_path().nodes, append_node);
      out += ", rels: ";
      append_list(out, v.as_path().rels, append_rel);
      out += " }";
      break;
    case ValueKind::List:
      open("List");
      // The recursion goes as deep as the lists are nested: [1, [2]] becomes List([Int64(1),
      // List([Int64(2)])]).
      append_list(out, v.as_list(), [](std::string& o, const Value& item) { append_value_rendering(o, item); });
      break;
    case ValueKind::Map: open("Map"); append_map(out, v.as_map()); break;
    case ValueKind::Timestamp: open("Timestamp"); datatypes::append_local_datetime(out, v.as_timestamp()); break;
    case ValueKind::LocalTime: open("LocalTime"); out += std::to_string(v.as_local_time()); break;
    case ValueKind::Time:
      out += "Time { nanos: " + std::to_string(v.as_time().nanos) +
             ", offset_secs: " + std::to_string(v.as_time().offset_secs) + " }";
      return;
    case ValueKind::ZonedDateTime: {
      const auto& z = v.as_zoned();
      out += "ZonedDateTime { utc: ";
      datatypes::append_local_datetime(out, z.utc);
      out += ", offset_secs: " + std::to_string(z.offset_secs) + ", zone: ";
      // Zone number 0 stands for no named zone and prints None, while zone number 5 prints
      // Some(ZoneId(5)). The offset is shown in both cases.
      out += z.zone.number == 0 ? std::string("None") : "Some(ZoneId(" + std::to_string(z.zone.number) + "))";
      out += " }";
      return;
    }
  }
  out += ')';
}

}  // namespace tessel::graph::languages::cypher
