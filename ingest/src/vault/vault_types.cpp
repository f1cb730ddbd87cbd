/*
 * Fits property values to the types declared for a label and loads the resulting rows into the
 * graph. apply_declared_types works on one row at a time through convert, which picks a branch by
 * type name and leans on the text readers above it for strings. A value that convert refuses stays
 * in the row, and its column position goes into the returned list. add_retyped_nodes expects one
 * such list per row, in row order, so the rows and the lists must be kept in step between the two
 * calls.
 */
#include "vault/vault_types.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "datatypes/civil_date.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/local_datetime.hpp"
#include "datatypes/text_trim.hpp"
#include "datatypes/value_text.hpp"
#include "graph/engine/batch_writes.hpp"
#include "graph/schema/blueprint_typing.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Date;
using tessel::datatypes::LocalDateTime;
using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;

// Only `a` is folded to lower case, so `b` must already be lower case: "NaN" against "nan"
// matches, "nan" against "NaN" does not. Bytes outside A-Z are compared as they are.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A decimal number with optional sign, fraction and exponent, or inf / infinity / nan in any case; nothing
// may follow. from_chars alone would also take hexadecimal forms and a leading '+' differently.
std::optional<double> read_float(std::string_view text) {
  text = tessel::datatypes::trim_unicode_whitespace(text);
  std::string_view body = text;
  bool negative = false;
  // The sign comes off here and goes back on the result, since from_chars does not accept a '+'. A
  // second sign, as in "+-1", leaves no digit where the scan below expects one and gives none.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // The named values have to be matched before the digit scan, which would refuse them for having
  // no digits.
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) return negative ? -INFINITY : INFINITY;
  if (ascii_iequals(body, "nan")) return negative ? -NAN : NAN;
  std::size_t at = 0;
  // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and an
  // empty text do not.
  std::size_t digits = 0;
  while (at < body.size() && body[at] >= '0' && body[at] <= '9') ++at, ++digits;
  if (at < body.size() && body[at] == '.') {
    ++at;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9') ++at, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
    std::size_t exp = at + 1;
    if (exp < body.size() && (body[exp] == '+' || body[exp] == '-')) ++exp;
    const std::size_t exp_digits = exp;
    while (exp < body.size() && body[exp] >= '0' && body[exp] <= '9') ++exp;
    // An exponent mark needs at least one digit, so "1e" and "1e+" are refused as a whole and not
    // read as 1.
    if (exp == exp_digits) return std::nullopt;
    at = exp;
  }
  if (at != body.size()) return std::nullopt;
  double out = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out);
  if (end != body.data() + body.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range) out = out == 0 ? 0.0 : INFINITY;
  return negative ? -out : out;
}

// Exactly `width` ASCII digits at `at`.
std::optional<std::uint32_t> digits_at(std::string_view text, std::size_t at, std::size_t width) {
  // Text that is too short gives none, so a caller may ask for any position before it has checked
  // the size, and a result proves that `at + width` characters exist.
  if (at + width > text.size()) return std::nullopt;
  std::uint32_t out = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    out = out * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  return out;
}

// "YYYY-MM-DD" then `separator` then "HH:MM" and, when `seconds`, ":SS"; the position after it.
struct Clock {
  LocalDateTime value;
  std::size_t end = 0;
};
std::optional<Clock> read_clock(std::string_view text, std::string_view separators, bool seconds) {
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 5, 2);
  const auto day = digits_at(text, 8, 2);
  // The size test stands before the indexed characters, so positions 4 to 13 are read only once 16
  // characters are known to exist.
  if (!year || !month || !day || text.size() < 16 || text[4] != '-' || text[7] != '-' ||
      separators.find(text[10]) == std::string_view::npos || text[13] != ':') {
    return std::nullopt;
  }
  const auto hour = digits_at(text, 11, 2);
  const auto minute = digits_at(text, 14, 2);
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  std::uint32_t second = 0;
  std::size_t end = 16;
  if (seconds) {
    const auto read = digits_at(text, 17, 2);
    // A second of 60 is refused, so a leap second does not read as a time.
    if (text.size() < 19 || text[16] != ':' || !read || *read > 59) return std::nullopt;
    second = *read;
    end = 19;
  }
  // The digit checks would let a month of 13 through; whether the day exists is left to
  // date_from_ymd, and an empty result ends the read.
  const auto date = tessel::datatypes::date_from_ymd(static_cast<std::int32_t>(*year), *month, *day);
  if (!date) return std::nullopt;
  // The time is held as seconds since midnight: 14:30:05 gives 50400 + 1800 + 5 = 52205. Text
  // after `end` is not looked at, so the caller has to decide whether it may be there.
  return Clock{{*date, *hour * 3600 + *minute * 60 + second, 0}, end};
}

// A date-time with its offset, as UTC.
std::optional<LocalDateTime> read_rfc3339(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  auto clock = read_clock(text, "Tt ", true);
  if (!clock) return std::nullopt;
  std::size_t at = clock->end;
  std::uint32_t frac = 0;
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    // The fraction is built in nanoseconds: ".25" gives 200000000 + 50000000 = 250000000. After
    // nine digits the scale has fallen to 0, so further digits are passed over without changing
    // the value.
    std::uint32_t scale = 100000000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      frac += static_cast<std::uint32_t>(text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const auto hours = digits_at(text, at + 1, 2);
    const auto minutes = digits_at(text, at + 4, 2);
    // Both pairs having been read proves that six characters follow from `at`, so the index `at +
    // 3` is in range here.
    if (!hours || !minutes || text[at + 3] != ':' || *hours > 23 || *minutes > 59) return std::nullopt;
    offset = (text[at] == '-' ? -1 : 1) * static_cast<std::int64_t>(*hours * 3600 + *minutes * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  clock->value.frac = frac;
  // The offset says how far the written clock is ahead of UTC, so it is subtracted: 10:00:00+02:00
  // gives an offset of 7200 and a shift of -7200, which is 08:00:00.
  return tessel::datatypes::shift_seconds(clock->value, -offset);
}

// Text with an offset is tried first and becomes UTC. Without an offset the clock time is kept as
// written, so "2024-05-01T10:00:00" stays 10:00. Text that reads only as a date becomes midnight
// of that day.
std::optional<LocalDateTime> read_datetime(std::string_view text) {
  text = tessel::datatypes::trim_unicode_whitespace(text);
  if (auto utc = read_rfc3339(text)) return utc;
  for (const auto& [separators, seconds] : {std::pair{"T", true}, std::pair{" ", true}, std::pair{"T", false}}) {
    // The end must meet the end of the text; otherwise the form without seconds would accept the
    // first 16 characters of a longer text and drop the rest.
    if (auto clock = read_clock(text, separators, seconds); clock && clock->end == text.size()) return clock->value;
  }
  if (const auto date = tessel::graph::schema::parse_blueprint_datetime(text)) return LocalDateTime{*date, 0, 0};
  return std::nullopt;
}

// Does not round: 3.0 gives 3, while 2.5, infinity and NaN give none.
std::optional<Value> int_of_float(double value) {
  if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
  // The bound is 2^63 - 1024, the largest double below 2^63. Casting anything beyond the range of
  // int64 is undefined behaviour, so large values are clamped before the cast: 1e19 gives
  // INT64_MAX.
  if (value > 9223372036854774784.0) return Value::int64(INT64_MAX);
  if (value <= -9223372036854775808.0) return Value::int64(INT64_MIN);
  return Value::int64(static_cast<std::int64_t>(value));
}

// The value in the declared type, or none when it does not fit.
std::optional<Value> convert(const Value& value, std::string_view type) {
  const ValueKind kind = value.kind();
  if (type == "int") {
    if (kind == ValueKind::UniqueId) return Value::int64(value.as_unique_id());
    if (kind == ValueKind::Int64) return value;
    if (kind == ValueKind::Float64) return int_of_float(value.as_float64());
    if (kind == ValueKind::String) {
      if (const auto read = tessel::graph::schema::parse_blueprint_integer(value.as_string())) return Value::int64(*read);
    }
    return std::nullopt;
  }
  if (type == "float") {
    // Integers beyond 2^53 may land on the nearest double, so this step can lose low digits.
    if (kind == ValueKind::Int64) return Value::float64(static_cast<double>(value.as_int64()));
    if (kind == ValueKind::Float64) return value;
    if (kind == ValueKind::String) {
      if (const auto read = read_float(value.as_string())) return Value::float64(*read);
    }
    return std::nullopt;
  }
  if (type == "bool") {
    if (kind == ValueKind::Boolean) return value;
    if (kind == ValueKind::String) {
      if (const auto read = tessel::graph::schema::parse_blueprint_bool(value.as_string())) return Value::boolean(*read);
    }
    return std::nullopt;
  }
  if (type == "date") {
    if (kind == ValueKind::DateTime) return value;
    // The time of day is dropped; the opposite conversion, under "datetime", fills in midnight.
    if (kind == ValueKind::Timestamp) return Value::date(value.as_timestamp().date);
    if (kind == ValueKind::String) {
      if (const auto read = tessel::graph::schema::parse_blueprint_datetime(value.as_string())) return Value::date(*read);
    }
    return std::nullopt;
  }
  if (type == "datetime") {
    if (kind == ValueKind::Timestamp) return value;
    if (kind == ValueKind::DateTime) return Value::timestamp(LocalDateTime{value.as_date(), 0, 0});
    if (kind == ValueKind::String) {
      if (const auto read = read_datetime(value.as_string())) return Value::timestamp(*read);
    }
    return std::nullopt;
  }
  if (type == "string") {
    // Other kinds are written out as text, so a column declared "string" has no misfits.
    return kind == ValueKind::String ? value : Value::string(tessel::datatypes::value_to_text(value));
  }
  if (type == "list" && kind == ValueKind::List) return value;
  return std::nullopt;
}

}  // namespace

std::vector<std::size_t> apply_declared_types(std::vector<Value>& row, const std::vector<std::string>& columns,
                                              const std::map<std::string, std::string>& declared,
                                              std::string_view label, std::string_view source,
                                              VaultBuildReport& report) {
  std::vector<std::size_t> misfits;
  if (declared.empty()) return misfits;
  for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
    const auto type = declared.find(columns[i]);
    if (type == declared.end() || row[i].is_null()) continue;
    // The row is written only after a successful conversion, so the warning below still prints the
    // value as it was.
    if (auto converted = convert(row[i], type->second)) {
      row[i] = std::move(*converted);
      continue;
    }
    report.warnings.push_back("`" + std::string(source) + "`: " + std::string(label) + "." + columns[i] +
                              " is declared `" + type->second + "` but holds " +
                              tessel::datatypes::value_to_text(row[i]) + " \u2014 left as written");
    misfits.push_back(i);
  }
  return misfits;
}

std::expected<void, std::string> add_retyped_nodes(tessel::graph::dir_graph::DirGraph& graph,
                                                   std::vector<std::string> columns, std::vector<std::vector<Value>> rows,
                                                   const std::vector<std::vector<std::size_t>>& misfits,
                                                   const std::string& label, const std::string& id_column,
                                                   std::optional<std::string_view> title_column,
                                                   std::string_view conflict) {
  const auto id_at = std::ranges::find(columns, id_column);
  // Must be worked out before `columns` is moved away. If the id column is missing, the index
  // equals the number of columns, and the bounds check in the loop skips rows of that width, so no
  // value is taken out without an id to write it back to.
  const std::size_t id_index = static_cast<std::size_t>(id_at - columns.begin());
  // (column, kind) -> (node id, value), in row order.
  std::map<std::pair<std::size_t, int>, std::vector<std::vector<Value>>> held;
  for (std::size_t r = 0; r < rows.size() && r < misfits.size(); ++r) {
    for (const std::size_t column : misfits[r]) {
      // A misfit in the id column stays in the batch, because it is the key by which the node is
      // found.
      if (column >= rows[r].size() || column == id_index || id_index >= rows[r].size()) continue;
      Value value = std::exchange(rows[r][column], Value::null());
      // Two misfits in one column, the text "abc" in one row and a boolean in another, form two
      // groups and so two later batches of one row each.
      held[{column, static_cast<int>(value.kind())}].push_back({rows[r][id_index], std::move(value)});
    }
  }
  std::vector<std::string> names;
  // Names are copied out while `columns` still holds them. The map keeps its order, so the n-th
  // name belongs to the n-th group in the loop below, and a column with misfits of two kinds
  // appears twice.
  for (const auto& [key, cells] : held) names.push_back(columns[key.first]);
  auto frame = tessel::datatypes::DataFrame::from_rows(std::move(columns), std::move(rows));
  if (!frame) return std::unexpected(std::move(frame.error()));
  auto loaded = tessel::graph::engine::add_nodes(graph, std::move(*frame), label, id_column, title_column, conflict);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  std::size_t name = 0;
  for (auto& [key, cells] : held) {
    auto patch = tessel::datatypes::DataFrame::from_rows({id_column, names[name++]}, std::move(cells));
    if (!patch) return std::unexpected(std::move(patch.error()));
    // These batches have to follow the main load, which brings in the nodes they write to. They
    // use "update" whatever `conflict` the caller chose, and carry just the id and one property.
    auto written = tessel::graph::engine::add_nodes(graph, std::move(*patch), label, id_column, std::nullopt, "update");
    if (!written) return std::unexpected(std::move(written.error()));
  }
  return {};
}

}  // namespace vantrel::ingest::vault
