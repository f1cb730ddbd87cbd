/*
 * Renders values as short texts for display and gathers the distinct texts of one property into a
 * cache the caller owns. The two jobs use separate conversions: the display one has a text for
 * every kind it lists, while the one for gathering yields none for Null and NaN. String lengths
 * are measured in UTF-8 characters, so shortening never cuts inside one.
 */
#include "graph/description/value_samples.hpp"

#include <cmath>

#include "datatypes/civil_date.hpp"
#include "datatypes/local_datetime.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/value_text.hpp"
#include "datatypes/zoned_datetime.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"
#include "text/float_text.hpp"

namespace tessel::graph::description {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

// Byte length of the first `chars` characters of UTF-8 text, or none when it has no more than that.
std::optional<std::size_t> prefix_bytes(std::string_view text, std::uint64_t chars) {
  // Bytes of the form 10xxxxxx continue a character and are passed over, so the returned offset is
  // always the start of a character. For "héllo" and 2 characters the result is 3, because "é"
  // takes two bytes.
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == chars) return i;
    ++seen;
  }
  return std::nullopt;
}

// Counts the bytes that start a character, by the same test as prefix_bytes. The two must agree,
// since compact_value_text dereferences the prefix on the strength of this count.
std::uint64_t char_count(std::string_view text) {
  std::uint64_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Distinctness is judged on text alone, so the integer 1 and the string "1" count as one value.
std::optional<std::string> distinct_text(const Value& value) {
  switch (value.kind()) {
    case ValueKind::UniqueId: return std::to_string(value.as_unique_id());
    case ValueKind::Int64: return std::to_string(value.as_int64());
    case ValueKind::Float64:
      if (std::isnan(value.as_float64())) return std::nullopt;
      return text::shortest_float(value.as_float64());
    case ValueKind::String: return value.as_string();
    case ValueKind::Null: return std::nullopt;
    default: return datatypes::value_debug(value);
  }
}

}  // namespace

std::string compact_value_text(const Value& value, bool truncate, std::uint64_t max_chars) {
  std::string out;
  switch (value.kind()) {
    case ValueKind::UniqueId: return std::to_string(value.as_unique_id());
    case ValueKind::Int64: return std::to_string(value.as_int64());
    case ValueKind::Float64: return text::shortest_float(value.as_float64());
    case ValueKind::String: {
      const std::string& s = value.as_string();
      // The test for more than 3 keeps the unsigned subtraction below from wrapping and leaves at
      // least one character before the dots. With a limit of 10, a 12-character string becomes 7
      // characters and "...", while one of exactly 10 stays whole.
      if (truncate && max_chars > 3 && char_count(s) > max_chars) {
        // The prefix is there to dereference because the string was just found to hold more than
        // max_chars characters. It is a byte length, as substr expects.
        return s.substr(0, *prefix_bytes(s, max_chars - 3)) + "...";
      }
      return s;
    }
    case ValueKind::Boolean: return value.as_boolean() ? "true" : "false";
    case ValueKind::DateTime: return datatypes::format_iso_date(value.as_date());
    case ValueKind::Point:
      out = "(";
      text::append_shortest_float(out, value.as_point().lat);
      out += ',';
      text::append_shortest_float(out, value.as_point().lon);
      return out + ")";
    case ValueKind::Null: return out;
    case ValueKind::NodeRef: return "node#" + std::to_string(value.as_node_ref());
    case ValueKind::Duration: {
      const auto& d = value.as_duration();
      out = "dur(M=" + std::to_string(d.months) + ",D=" + std::to_string(d.days) + ",S=" + std::to_string(d.seconds);
      // Nanoseconds appear only when not zero, while the other three parts are always written: one
      // month and 30 seconds give dur(M=1,D=0,S=30).
      if (d.nanos != 0) out += ",N=" + std::to_string(d.nanos);
      return out + ")";
    }
    case ValueKind::Timestamp: return datatypes::format_local_datetime(value.as_timestamp(), ' ');
    case ValueKind::LocalTime: return datatypes::format_time_of_day(value.as_local_time());
    case ValueKind::Time: return datatypes::format_time_with_offset(value.as_time().nanos, value.as_time().offset_secs);
    case ValueKind::ZonedDateTime: {
      const auto& z = value.as_zoned();
      return datatypes::format_zoned_datetime(z.utc, z.offset_secs, z.zone);
    }
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map: return datatypes::value_write_repr(value, "%Y-%m-%dT%H:%M:%S");
  }
  // Reached by Null's empty text only in spirit, not in flow: a kind with no case above ends here
  // and gives an empty string.
  return out;
}

void distinct_property_values(DistinctValueCache& cache, const dir_graph::DirGraph& graph, std::string_view type,
                              std::string_view property) {
  auto key = std::make_pair(std::string(type), std::string(property));
  // An entry holding none also counts as present, so a property without usable values is not read
  // again. Later changes to the graph do not show in an entry already made.
  if (cache.contains(key)) return;
  hashing::FlatHashSet<std::string> texts;
  if (auto view = storage::disk::type_indices_get(graph_type_indices(graph), type)) {
    const auto interned = storage::InternedKey::from_name(property);
    auto ids = storage::disk::type_indices_view_iter(*view);
    // Each node adds at most one text, so the set cannot pass the ceiling. Repeated texts do not
    // count towards it, so a property with few distinct values is read over all the type's nodes.
    // A full set of 100 does not tell whether more values exist.
    while (texts.size() < kDistinctTextCeiling) {
      auto id = ids.next();
      if (!id) break;
      auto node = storage::storage_node_view(graph_backend(graph), *id);
      if (!node) continue;
      auto value = storage::node_properties_get(*node, interned);
      if (!value) continue;
      if (auto text = distinct_text(*value)) texts.insert(std::move(*text));
    }
  }
  // A type missing from the index, like one whose nodes lack the property, is stored as none,
  // never as an empty set.
  cache.emplace(std::move(key), texts.empty() ? std::nullopt : std::optional(std::move(texts)));
}

}  // namespace tessel::graph::description
