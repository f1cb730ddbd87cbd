/*
 * Renders values as CSV cell text by appending to a caller's string. append_csv_field writes a
 * whole cell, and for lists and maps it passes append_csv_element to the container writers; that
 * function adds quotes or markers and calls append_csv_field for the text itself. This mutual
 * recursion handles nesting of any shape.
 */
#include "datatypes/value_csv.hpp"

#include <charconv>

#include "datatypes/container_text.hpp"
#include "datatypes/datetime_pattern.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/value_text.hpp"
#include "datatypes/zoned_datetime.hpp"
#include "text/float_text.hpp"

namespace tessel::datatypes {

namespace {

// Integers are the commonest cells; writing them in place keeps a row's rendering free of allocations.
template <typename Integer>
void append_integer(std::string& out, Integer v) {
  // The longest 64-bit integers take 20 characters, sign included, so 24 always suffice and the
  // to_chars error code needs no check.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

}  // namespace

void append_csv_field(std::string& out, const Value& v) {
  switch (v.kind()) {
    case ValueKind::UniqueId: append_integer(out, v.as_unique_id()); return;
    case ValueKind::NodeRef: append_integer(out, v.as_node_ref()); return;
    case ValueKind::Int64: append_integer(out, v.as_int64()); return;
    case ValueKind::Float64: text::append_shortest_float(out, v.as_float64()); return;
    case ValueKind::String: out += v.as_string(); return;
    case ValueKind::Boolean: out += v.as_boolean() ? "true" : "false"; return;
    // Appending nothing gives Null the same cell text as an empty string.
    case ValueKind::Null: return;
    case ValueKind::DateTime: append_iso_date(out, v.as_date()); return;
    case ValueKind::Timestamp: append_datetime_pattern(out, v.as_timestamp(), kFractionPattern); return;
    case ValueKind::LocalTime: append_time_of_day(out, v.as_local_time()); return;
    case ValueKind::Time:
      append_time_of_day(out, v.as_time().nanos);
      append_utc_offset(out, v.as_time().offset_secs);
      return;
    case ValueKind::ZonedDateTime: append_zoned_datetime(out, v.as_zoned()); return;
    case ValueKind::Point:
      // Longitude comes first here, while the binary form stores latitude first: lat 52.5, lon
      // 13.4 gives POINT(13.4 52.5).
      out += "POINT(";
      text::append_shortest_float(out, v.as_point().lon);
      out += ' ';
      text::append_shortest_float(out, v.as_point().lat);
      out += ')';
      return;
    case ValueKind::Duration: out += value_to_text(v); return;
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path: append_value_repr(out, v, kFractionPattern); return;
    case ValueKind::List: append_list_text(out, v.as_list(), append_csv_element); return;
    case ValueKind::Map: append_map_text(out, v.as_map(), append_csv_element); return;
  }
}

std::string value_to_csv_field(const Value& value) {
  std::string out;
  append_csv_field(out, value);
  return out;
}

// Quotes keep text apart from other elements: the string 12 becomes "12" while the integer 12
// stays bare.
void append_csv_element(std::string& out, const Value& v) {
  switch (v.kind()) {
    case ValueKind::String:
    case ValueKind::DateTime:
    case ValueKind::Timestamp:
    case ValueKind::LocalTime:
    case ValueKind::Time:
    case ValueKind::ZonedDateTime:
      out += '"';
      append_csv_field(out, v);
      out += '"';
      return;
    case ValueKind::Null: out += "NULL"; return;
    // A reference to node 7 is node#7 here but plain 7 as a cell of its own.
    case ValueKind::NodeRef: out += "node#" + std::to_string(v.as_node_ref()); return;
    // Nested lists and maps come back here for their own elements, so inner strings are quoted as
    // well.
    default: append_csv_field(out, v);
  }
}

}  // namespace tessel::datatypes
