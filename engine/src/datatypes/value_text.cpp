/*
 * Writes a Value as text in three forms: plain text for a lone value, a representation used inside
 * composites, and a diagnostic form led by the kind name. Each form switches on the kind. The
 * representation and diagnostic forms recurse through lists and maps, while the plain form hands
 * nodes, relationships, paths, lists and maps to the representation. The date-time pattern travels
 * down that recursion unchanged, so timestamps at different depths are written alike.
 */
#include "datatypes/value_text.hpp"

#include <cmath>
#include <cstdio>

#include "datatypes/container_text.hpp"
#include "datatypes/datetime_pattern.hpp"
#include "datatypes/local_datetime.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/zoned_datetime.hpp"
#include "text/debug_quote.hpp"
#include "text/float_text.hpp"

namespace tessel::datatypes {
namespace {

// Shared by the plain and representation forms, so coordinates keep their shortest float text in
// both, whereas a Float64 in the representation gets two decimals.
void append_point(std::string& out, const Point& p) {
  out += "point(";
  text::append_shortest_float(out, p.lat);
  out += ", ";
  text::append_shortest_float(out, p.lon);
  out += ')';
}

// Writes the parts as stored, with no carrying between them: 90 seconds stay 90. Long names serve
// the representation and short ones the plain text. Zero nanos are left out, so 1 month, 2 days
// and 3 seconds give "duration(M=1, D=2, S=3)", and 5 nanos would add ", N=5".
void append_duration(std::string& out, const Duration& d, bool long_names) {
  out += long_names ? "duration(months=" : "duration(M=";
  out += std::to_string(d.months);
  out += long_names ? ", days=" : ", D=";
  out += std::to_string(d.days);
  out += long_names ? ", seconds=" : ", S=";
  out += std::to_string(d.seconds);
  if (d.nanos != 0) {
    out += long_names ? ", nanos=" : ", N=";
    out += std::to_string(d.nanos);
  }
  out += ')';
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += '"';
}

// Keeps a finite whole number recognisable as a float: text that comes back without a point, such
// as 1, becomes 1.0. NaN and the infinities get no suffix.
void append_debug_float(std::string& out, double v) {
  const std::size_t start = out.size();
  text::append_shortest_float(out, v);
  // The search starts where this number begins, since out may already hold points from earlier
  // values.
  if (std::isfinite(v) && out.find('.', start) == std::string::npos) out += ".0";
}

void append_debug_labels(std::string& out, const std::vector<std::string>& labels) {
  append_list_text(out, labels, [](std::string& o, const std::string& label) { text::append_debug_quoted(o, label); });
}

// Declared ahead because append_debug and append_map_debug call each other for nested values.
void append_debug(std::string& out, const Value& v);

// Entries follow the map's own iteration order. A map with a = 1 and b null gives PropMap([("a",
// Int64(1)), ("b", Null)]), and an empty one gives PropMap([]).
void append_map_debug(std::string& out, const PropMap& map) {
  out += "PropMap([";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += '(';
    text::append_debug_quoted(out, key);
    out += ", ";
    append_debug(out, value);
    out += ')';
  }
  out += "])";
}

void append_node_debug(std::string& out, const NodeValue& n) {
  out += "NodeValue { id: " + std::to_string(n.id) + ", labels: ";
  append_debug_labels(out, n.labels);
  out += ", properties: ";
  append_map_debug(out, n.properties);
  out += " }";
}

void append_rel_debug(std::string& out, const RelValue& r) {
  out += "RelValue { id: " + std::to_string(r.id) + ", start_id: " + std::to_string(r.start_id) +
         ", end_id: " + std::to_string(r.end_id) + ", rel_type: ";
  text::append_debug_quoted(out, r.rel_type);
  out += ", properties: ";
  append_map_debug(out, r.properties);
  out += ", incarnation: ";
  out += rel_incarnation_text(r.incarnation);
  out += " }";
}

// Null and the kinds with named fields finish in the first switch and return; the rest go on to
// the second, which puts the payload in parentheses. A kind that neither switch handles would come
// out as its name with empty parentheses.
void append_debug(std::string& out, const Value& v) {
  out += value_kind_name(v.kind());
  switch (v.kind()) {
    case ValueKind::Null: return;
    case ValueKind::Point:
      out += " { lat: ";
      append_debug_float(out, v.as_point().lat);
      out += ", lon: ";
      append_debug_float(out, v.as_point().lon);
      out += " }";
      return;
    case ValueKind::Duration: {
      const Duration& d = v.as_duration();
      out += " { months: " + std::to_string(d.months) + ", days: " + std::to_string(d.days) +
             ", seconds: " + std::to_string(d.seconds) + ", nanos: " + std::to_string(d.nanos) + " }";
      return;
    }
    case ValueKind::Time:
      out += " { nanos: " + std::to_string(v.as_time().nanos) +
             ", offset_secs: " + std::to_string(v.as_time().offset_secs) + " }";
      return;
    case ValueKind::ZonedDateTime:
      out += " { utc: ";
      append_local_datetime(out, v.as_zoned().utc);
      out += ", offset_secs: " + std::to_string(v.as_zoned().offset_secs) +
             ", zone: " + std::to_string(v.as_zoned().zone.number) + " }";
      return;
    default: break;
  }
  out += '(';
  switch (v.kind()) {
    case ValueKind::UniqueId: out += std::to_string(v.as_unique_id()); break;
    case ValueKind::Int64: out += std::to_string(v.as_int64()); break;
    case ValueKind::Float64: append_debug_float(out, v.as_float64()); break;
    case ValueKind::String: text::append_debug_quoted(out, v.as_string()); break;
    case ValueKind::Boolean: out += v.as_boolean() ? "true" : "false"; break;
    case ValueKind::DateTime: append_iso_date(out, v.as_date()); break;
    case ValueKind::NodeRef: out += std::to_string(v.as_node_ref()); break;
    case ValueKind::Node: append_node_debug(out, v.as_node()); break;
    case ValueKind::Relationship: append_rel_debug(out, v.as_relationship()); break;
    // Nodes and relationships are written in full here, whereas the representation of a path gives
    // just their counts.
    case ValueKind::Path: {
      const PathValue& p = v.as_path();
      out += "PathValue { nodes: [";
      for (std::size_t i = 0; i < p.nodes.size(); ++i) {
        if (i) out += ", ";
        append_node_debug(out, p.nodes[i]);
      }
      out += "], rels: [";
      for (std::size_t i = 0; i < p.rels.size(); ++i) {
        if (i) out += ", ";
        append_rel_debug(out, p.rels[i]);
      }
      out += "] }";
      break;
    }
    case ValueKind::List:
      append_list_text(out, v.as_list(), [](std::string& o, const Value& e) { append_debug(o, e); });
      break;
    case ValueKind::Map: append_map_debug(out, v.as_map()); break;
    case ValueKind::Timestamp: append_local_datetime(out, v.as_timestamp()); break;
    case ValueKind::LocalTime: out += std::to_string(v.as_local_time()); break;
    default: break;
  }
  out += ')';
}

}  // namespace

// Appends to the caller's string, so nested elements need no strings of their own for the result.
// Of the kinds handled directly, Timestamp alone uses the pattern; lists and maps pass it on. The
// switch has no default, which lets a compiler warn when a new kind is not handled.
void append_value_repr(std::string& out, const Value& v, std::string_view pattern) {
  switch (v.kind()) {
    case ValueKind::UniqueId: out += std::to_string(v.as_unique_id()); break;
    case ValueKind::Int64: out += std::to_string(v.as_int64()); break;
    case ValueKind::Float64:
      // NaN reads as NULL here, while the plain text passes it to shortest_float. Infinities still
      // go to the two-decimal writer.
      if (std::isnan(v.as_float64())) {
        out += "NULL";
      } else {
        text::append_two_decimal_float(out, v.as_float64());
      }
      break;
    case ValueKind::String: append_quoted(out, v.as_string()); break;
    case ValueKind::Boolean: out += v.as_boolean() ? "true" : "false"; break;
    case ValueKind::DateTime:
      out += '"';
      append_iso_date(out, v.as_date());
      out += '"';
      break;
    case ValueKind::Point: append_point(out, v.as_point()); break;
    case ValueKind::Null: out += "NULL"; break;
    case ValueKind::NodeRef: out += "node#" + std::to_string(v.as_node_ref()); break;
    case ValueKind::Duration: append_duration(out, v.as_duration(), true); break;
    // Labels are joined by colons and properties are left out: labels Person and Admin with id 7
    // give (:Person:Admin {id: 7}).
    case ValueKind::Node: {
      const NodeValue& n = v.as_node();
      out += "(:";
      for (std::size_t i = 0; i < n.labels.size(); ++i) {
        if (i) out += ':';
        out += n.labels[i];
      }
      out += " {id: " + std::to_string(n.id) + "})";
      break;
    }
    case ValueKind::Relationship: {
      const RelValue& r = v.as_relationship();
      out += "[:" + r.rel_type + " {id: " + std::to_string(r.id) + ", start: " + std::to_string(r.start_id) +
             ", end: " + std::to_string(r.end_id) + "}]";
      break;
    }
    case ValueKind::Path:
      out += "path(nodes=" + std::to_string(v.as_path().nodes.size()) +
             ", rels=" + std::to_string(v.as_path().rels.size()) + ")";
      break;
    case ValueKind::List:
      // Elements come back through this same function, so a string in a list is quoted and a null
      // reads NULL at whatever depth it sits.
      append_list_text(out, v.as_list(), [&](std::string& o, const Value& e) { append_value_repr(o, e, pattern); });
      break;
    case ValueKind::Map:
      append_map_text(out, v.as_map(), [&](std::string& o, const Value& e) { append_value_repr(o, e, pattern); });
      break;
    case ValueKind::Timestamp:
      out += '"';
      append_datetime_pattern(out, v.as_timestamp(), pattern);
      out += '"';
      break;
    case ValueKind::LocalTime:
      out += '"';
      append_time_of_day(out, v.as_local_time());
      out += '"';
      break;
    case ValueKind::Time: append_quoted(out, format_time_with_offset(v.as_time().nanos, v.as_time().offset_secs)); break;
    case ValueKind::ZonedDateTime: {
      const ZonedDateTime& z = v.as_zoned();
      append_quoted(out, format_zoned_datetime(z.utc, z.offset_secs, z.zone));
      break;
    }
  }
}

std::string value_write_repr(const Value& value, std::string_view pattern) {
  std::string out;
  append_value_repr(out, value, pattern);
  return out;
}

std::string value_display(const Value& value) { return value_write_repr(value, kDisplayPattern); }

// A lone value and the same value in a list can differ: the string a is written bare on its own
// but quoted inside the list, and 2.5 becomes 2.50 there.
std::string value_to_text(const Value& v) {
  std::string out;
  switch (v.kind()) {
    case ValueKind::UniqueId: return std::to_string(v.as_unique_id());
    case ValueKind::Int64: return std::to_string(v.as_int64());
    case ValueKind::Float64: return text::shortest_float(v.as_float64());
    case ValueKind::String: return v.as_string();
    case ValueKind::Boolean: return v.as_boolean() ? "true" : "false";
    case ValueKind::DateTime: return format_iso_date(v.as_date());
    case ValueKind::Point: append_point(out, v.as_point()); return out;
    case ValueKind::Null: return out;
    case ValueKind::NodeRef: return "node#" + std::to_string(v.as_node_ref());
    case ValueKind::Duration: append_duration(out, v.as_duration(), false); return out;
    // The separator here is a space, whereas zoned values are written with a T between date and
    // time.
    case ValueKind::Timestamp: return format_local_datetime(v.as_timestamp(), ' ');
    case ValueKind::LocalTime: return format_time_of_day(v.as_local_time());
    case ValueKind::Time: return format_time_with_offset(v.as_time().nanos, v.as_time().offset_secs);
    case ValueKind::ZonedDateTime:
      return format_zoned_datetime(v.as_zoned().utc, v.as_zoned().offset_secs, v.as_zoned().zone);
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map: return value_write_repr(v, kFractionPattern);
  }
  return out;
}

std::string rel_incarnation_text(const std::optional<RelIncarnation>& incarnation) {
  if (!incarnation) return "None";
  return "Some(RelationshipIncarnation { statement_nonce: " + std::to_string(incarnation->statement_nonce) +
         ", generation: " + std::to_string(incarnation->generation) + " })";
}

std::string value_debug(const Value& value) {
  std::string out;
  append_debug(out, value);
  return out;
}

std::string prop_map_debug(const PropMap& map) {
  std::string out;
  append_map_debug(out, map);
  return out;
}

// Fields are printed without range checks, because the text reports values that were refused: a
// time of 25:00:00 with the type name time gives "time(): 25:00:00.000000000 is not a valid time".
// The space between date and time is added when both are present.
std::string format_date_and_time(std::string_view type_name, std::optional<Date> date, std::optional<ClockTime> time) {
  std::string out(type_name);
  out += "(): ";
  if (date) append_iso_date(out, *date);
  if (time) {
    if (date) out += ' ';
    // Four 32-bit fields need at most 10 digits each, so 40 digits, two colons, a point and the
    // terminating zero make 44 bytes and fit.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%09u", time->hour, time->minute, time->second, time->nanosecond);
    out += buf;
  }
  out += " is not a valid ";
  out += type_name;
  return out;
}

}  // namespace tessel::datatypes
