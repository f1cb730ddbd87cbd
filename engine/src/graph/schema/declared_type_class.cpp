/*
 * Maps a property type, a type name or a value kind to one coarse class, so that the three can be
 * compared. The two enum overloads are plain switches. The name overload lowers the text into a
 * stack buffer and searches a sorted table, so it allocates nothing.
 */
#include "graph/schema/declared_type_class.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "text/ascii_case.hpp"

namespace tessel::graph::schema {
namespace {

using enum DeclaredTypeClass;

// Sorted by name for a binary search; every name is lower case.
constexpr std::array<std::pair<std::string_view, DeclaredTypeClass>, 20> kTypeNames{{
    {"bool", Boolean},     {"boolean", Boolean},    {"date", DateTime},     {"datetime", DateTime},
    {"double", Numeric},   {"f64", Numeric},        {"float", Numeric},     {"float64", Numeric},
    {"i64", Numeric},      {"int", Numeric},        {"int64", Numeric},     {"integer", Numeric},
    {"localtime", Time},   {"number", Numeric},     {"str", String},        {"string", String},
    {"time", Time},        {"timestamp", DateTime}, {"uniqueid", Numeric},  {"zoneddatetime", DateTime},
}};
// The binary search depends on this order; a misplaced entry stops the build instead of being
// missed at lookup.
static_assert(std::ranges::is_sorted(kTypeNames, {}, &std::pair<std::string_view, DeclaredTypeClass>::first));

// No known name is longer; a longer one is unknown without being lowered.
constexpr std::size_t kLongestName = 13;

}  // namespace

std::optional<DeclaredTypeClass> declared_type_class(PropertyType type) noexcept {
  switch (type) {
    case PropertyType::Boolean:
      return Boolean;
    case PropertyType::String:
      return String;
    case PropertyType::Integer:
    case PropertyType::Float:
      return Numeric;
    case PropertyType::Date:
    case PropertyType::LocalDateTime:
    case PropertyType::ZonedDateTime:
      return DateTime;
    case PropertyType::LocalTime:
    case PropertyType::ZonedTime:
      return Time;
    case PropertyType::Duration:
    case PropertyType::Point:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<DeclaredTypeClass> declared_type_class(std::string_view type_name) noexcept {
  // Must precede the copy, since the buffer holds just 13 characters, the length of
  // "zoneddatetime". A longer table name needs a larger kLongestName.
  if (type_name.size() > kLongestName) return std::nullopt;
  std::array<char, kLongestName> buffer{};
  std::ranges::transform(type_name, buffer.begin(), text::ascii_lower);
  // Limits the view to the characters written, leaving the zero padding out of the comparison.
  const std::string_view lowered(buffer.data(), type_name.size());
  const auto it = std::ranges::lower_bound(kTypeNames, lowered, {}, &std::pair<std::string_view, DeclaredTypeClass>::first);
  // lower_bound finds the first name not less than the text: "dat" lands on "date" and an empty
  // name on "bool", so equality must still be checked.
  if (it == kTypeNames.end() || it->first != lowered) return std::nullopt;
  return it->second;
}

std::optional<DeclaredTypeClass> declared_type_class(datatypes::ValueKind kind) noexcept {
  switch (kind) {
    case datatypes::ValueKind::UniqueId:
    case datatypes::ValueKind::Int64:
    case datatypes::ValueKind::Float64: return Numeric;
    case datatypes::ValueKind::String: return String;
    case datatypes::ValueKind::Boolean: return Boolean;
    case datatypes::ValueKind::DateTime:
    case datatypes::ValueKind::Timestamp:
    case datatypes::ValueKind::ZonedDateTime: return DateTime;
    case datatypes::ValueKind::LocalTime:
    case datatypes::ValueKind::Time: return Time;
    // A value kind added later gets no class until it is listed above.
    default: return std::nullopt;
  }
}

}  // namespace tessel::graph::schema
