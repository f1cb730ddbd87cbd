/*
 * Translates between dtype names, column kinds and the values a column may hold, without any
 * mutable state. Names pass through one alias table that knows neither "mixed" nor "unknown", so
 * each caller decides what an unmatched name means. Choosing a kind for a value and testing a
 * value against a kind share one timestamp rule, so a timestamp that is given the "timestamp" kind
 * is also one that such a column accepts.
 */
#include "graph/storage/column_store/column_kind.hpp"

#include <array>

namespace tessel::graph::storage::column_store {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// Indexed by the enumerator's number, so the order must follow `ColumnKind`.
constexpr std::array<std::string_view, kColumnKindCount> kKindNames{"int64", "float64", "uniqueid", "bool",
                                                                    "date",  "timestamp", "string", "mixed"};

// Folds only `text`; `lower` must already be lower case, or its capitals never match.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Kinds that a name selects without falling back to mixed; "unknown" is handled by the caller.
std::optional<ColumnKind> named_kind(std::string_view name) {
  struct Alias {
    std::string_view name;
    ColumnKind kind;
  };
  static constexpr std::array<Alias, 9> kAliases{{{"int64", ColumnKind::int64},
                                                  {"float64", ColumnKind::float64},
                                                  {"uniqueid", ColumnKind::uniqueid},
                                                  {"bool", ColumnKind::boolean},
                                                  {"boolean", ColumnKind::boolean},
                                                  {"date", ColumnKind::date},
                                                  {"datetime", ColumnKind::date},
                                                  {"timestamp", ColumnKind::timestamp},
                                                  {"string", ColumnKind::string}}};
  for (const Alias& alias : kAliases) {
    if (equals_ascii_lower(name, alias.name)) return alias.kind;
  }
  return std::nullopt;
}

}  // namespace

std::string_view column_kind_name(ColumnKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

ColumnKind column_kind_for_create(std::string_view name) {
  if (auto kind = named_kind(name)) return *kind;
  return equals_ascii_lower(name, "unknown") ? ColumnKind::string : ColumnKind::mixed;
}

std::optional<std::string_view> column_kind_from_name(std::string_view name) {
  // The answer points into the static name table, not into `name`, so it outlives the argument:
  // "DateTime" selects the date kind and comes back as "date".
  if (auto kind = named_kind(name)) return column_kind_name(*kind);
  return std::nullopt;
}

bool timestamp_fits_column(const datatypes::LocalDateTime& timestamp) {
  // `frac` counts nanoseconds: 2000 is two whole microseconds and fits, 1500 leaves a remainder of
  // 500 and does not. A fraction of a full second or more is refused as well.
  return timestamp.frac <= 999'999'999 && timestamp.frac % 1000 == 0;
}

std::string_view column_kind_for_value(const Value& value, KindPurpose purpose) {
  switch (value.kind()) {
    case ValueKind::UniqueId: return "uniqueid";
    case ValueKind::Int64: return "int64";
    case ValueKind::Float64: return "float64";
    case ValueKind::String: return "string";
    case ValueKind::Boolean: return "bool";
    case ValueKind::DateTime: return "date";
    case ValueKind::Timestamp: return timestamp_fits_column(value.as_timestamp()) ? "timestamp" : "mixed";
    case ValueKind::Null: return purpose == KindPurpose::property ? "unknown" : "mixed";
    default: return "mixed";
  }
}

bool column_kind_accepts(ColumnKind kind, const Value& value) {
  if (value.is_null() || kind == ColumnKind::mixed) return true;
  switch (kind) {
    // Unique ids may enter the numeric kinds, but not the reverse: a uniqueid column refuses an
    // Int64.
    case ColumnKind::int64: return value.is(ValueKind::Int64) || value.is(ValueKind::UniqueId);
    case ColumnKind::float64: return value.is(ValueKind::Float64) || value.is(ValueKind::UniqueId);
    case ColumnKind::uniqueid: return value.is(ValueKind::UniqueId);
    case ColumnKind::boolean: return value.is(ValueKind::Boolean);
    case ColumnKind::date: return value.is(ValueKind::DateTime);
    case ColumnKind::timestamp:
      return value.is(ValueKind::Timestamp) && timestamp_fits_column(value.as_timestamp());
    case ColumnKind::string: return value.is(ValueKind::String);
    case ColumnKind::mixed: return true;
  }
  return false;
}

std::optional<std::string_view> column_kind_widen(std::string_view recorded, std::string_view incoming) {
  const auto old_kind = column_kind_from_name(recorded);
  const auto new_kind = column_kind_from_name(incoming);
  // An unmatched name gives an empty optional, which equals no literal, so it never counts as
  // numeric.
  const bool new_numeric = new_kind == "int64" || new_kind == "float64";
  if ((old_kind == "int64" && new_kind == "float64") || (old_kind == "float64" && new_kind == "int64")) return "mixed";
  // The raw text is compared here because the lookup above gives none for "mixed".
  if (equals_ascii_lower(recorded, "mixed") && new_numeric) return "mixed";
  return std::nullopt;
}

}  // namespace tessel::graph::storage::column_store
