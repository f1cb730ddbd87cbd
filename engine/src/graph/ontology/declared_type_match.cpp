/*
 * Tests one bit in a mask to decide whether a value's kind satisfies a declared type. A constant
 * table maps each known lower-case name to the mask of kinds it accepts, and the lookup
 * lower-cases the given name on the stack, scans the table and tests the bit for the kind.
 */
#include "graph/ontology/declared_type_match.hpp"

#include <array>
#include <cstdint>

namespace tessel::graph::ontology {
namespace {

using datatypes::ValueKind;

// Each kind owns one bit, so enumerator values must stay below 32, the width of the mask.
constexpr std::uint32_t bit(ValueKind kind) { return std::uint32_t{1} << static_cast<unsigned>(kind); }

constexpr std::uint32_t kInteger = bit(ValueKind::UniqueId) | bit(ValueKind::Int64);
// An integer value satisfies a declared "float", but a Float64 value does not satisfy "int".
constexpr std::uint32_t kNumber = kInteger | bit(ValueKind::Float64);
constexpr std::uint32_t kDateTimes = bit(ValueKind::DateTime) | bit(ValueKind::Timestamp) | bit(ValueKind::ZonedDateTime);

struct DeclaredType {
  std::string_view name;  // lower case
  std::uint32_t accepted;
};

constexpr DeclaredType kDeclaredTypes[] = {
    {"str", bit(ValueKind::String)},
    {"string", bit(ValueKind::String)},
    {"int", kInteger},
    {"i64", kInteger},
    {"int64", kInteger},
    {"integer", kInteger},
    {"uniqueid", kInteger},
    {"f64", kNumber},
    {"float", kNumber},
    {"float64", kNumber},
    {"double", kNumber},
    {"number", kNumber},
    {"bool", bit(ValueKind::Boolean)},
    {"boolean", bit(ValueKind::Boolean)},
    {"date", bit(ValueKind::DateTime)},  // the calendar-date kind
    {"datetime", kDateTimes},
    {"timestamp", bit(ValueKind::Timestamp)},
    {"localtime", bit(ValueKind::LocalTime)},
    {"time", bit(ValueKind::Time)},
    {"zoneddatetime", bit(ValueKind::ZonedDateTime)},
    {"list", bit(ValueKind::List)},
    {"array", bit(ValueKind::List)},
    {"point", bit(ValueKind::Point)},
    {"null", bit(ValueKind::Null)},
};

// Must be at least the length of the longest table name, or that name would be treated as unknown
// before the scan.
constexpr std::size_t kLongestName = 13;  // "zoneddatetime"

}  // namespace

bool value_matches_declared_type(ValueKind kind, std::string_view declared_type) noexcept {
  // Every known name is short ASCII, so an ASCII lower-casing into a fixed buffer decides the lookup without
  // allocating; any longer name is unknown.
  if (declared_type.size() > kLongestName) return true;
  std::array<char, kLongestName> buffer{};
  for (std::size_t i = 0; i < declared_type.size(); ++i) {
    const char c = declared_type[i];
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The view covers only the characters copied, not the zeroed tail.
  const std::string_view lowered(buffer.data(), declared_type.size());
  for (const DeclaredType& type : kDeclaredTypes) {
    if (type.name == lowered) return (type.accepted & bit(kind)) != 0;
  }
  return true;
}

}  // namespace tessel::graph::ontology
