/*
 * Decides whether a new valid-time declaration can be accepted and records it. The conflict check
 * compares it with what the registry holds, the interval check reads one row's bounds at a time,
 * and the abutting count works on all audited rows together. Insertion looks for no conflict
 * itself: it overwrites a node label's entry and appends to a relationship type's list, so the
 * conflict check has to run first. Refusals travel as message text rather than as exceptions.
 */
#include "graph/features/temporal/declaration_audit.hpp"

#include <algorithm>
#include <vector>

#include "datatypes/value_text.hpp"

namespace tessel::graph::features::temporal {

using datatypes::LocalDateTime;
using datatypes::Value;

namespace {

// Puts a date on the same scale as a date-time by leaving the time of day at its default, so the
// two can be compared directly.
LocalDateTime as_instant(const ValidInstant& v) {
  if (!v.is_date) return v.at;
  LocalDateTime out;
  out.date = v.at.date;
  return out;
}

// With a date on either side the days decide first. From 10:00 on a day to that same day as a date
// is inverted under half-open, whose end is that day's midnight, but not under closed, whose end
// covers the day. A date start cannot fall after an end on its own day.
bool is_inverted(const ValidInstant& from, const ValidInstant& to, ValidityConvention convention) {
  if (from.is_date || to.is_date) {
    if (from.at.date != to.at.date) return from.at.date > to.at.date;
    // Same day: only a half-open date end (the midnight that begins the day) can fall before a start.
    return !from.is_date && to.is_date && convention == ValidityConvention::HalfOpen &&
           (from.at.secs != 0 || from.at.frac != 0);
  }
  return from.at > to.at;
}

std::string bound_error(const TemporalConfig& config, const BoundConversionError& error) {
  const bool from = error.end == BoundEnd::From;
  return "property '" + (from ? config.valid_from : config.valid_to) + "': the " + (from ? "from" : "to") +
         " bound " + property_value_kind_error(error) + " (NULL leaves it open)";
}

}  // namespace

std::string describe_declaration_target(const DeclarationTarget& target) {
  if (target.kind == DeclarationKind::Node) return "node label '" + target.name + "'";
  std::string out = "relationship type '" + target.name + "'";
  if (target.source_type) out += " from source type '" + *target.source_type + "'";
  return out;
}

std::string_view empty_kind_explanation(EmptyKind kind) {
  return kind == EmptyKind::ClosedToBeforeFrom
             ? "under convention 'closed' with empty_when 'to_before_from' (the to bound is the day before the from "
               "bound)"
             : "under convention 'half_open' (the from bound equals the to bound)";
}

std::expected<CheckedInterval, std::string> check_valid_time_interval(const Value& from, const Value& to,
                                                                      const TemporalConfig& config) {
  auto lower = value_to_instant_bound(from, BoundEnd::From);
  if (!lower) return std::unexpected(bound_error(config, lower.error()));
  auto upper = value_to_instant_bound(to, BoundEnd::To);
  if (!upper) return std::unexpected(bound_error(config, upper.error()));
  CheckedInterval out{*lower, *upper, std::nullopt};
  // An open side cannot be inverted or empty, so such a row is accepted without comparing
  // anything.
  if (!out.from || !out.to) return out;
  const ValidInstant& f = *out.from;
  const ValidInstant& t = *out.to;
  if (is_inverted(f, t, config.convention)) {
    // The one inverted shape that can be accepted: under closed with empty_when, a from date of
    // day 10 and a to date of day 9 mean an empty interval. A to date of day 8, or a date-time on
    // either side, is still refused.
    if (config.convention == ValidityConvention::Closed && config.empty_when && f.is_date && t.is_date &&
        t.at.date.days + 1 == f.at.date.days) {
      out.empty = EmptyKind::ClosedToBeforeFrom;
      return out;
    }
    std::string refusal = "the from bound " + config.valid_from + " ('" + datatypes::value_to_text(from) +
                          "') is after the to bound " + config.valid_to + " ('" + datatypes::value_to_text(to) +
                          "'), an inverted interval under convention '" +
                          std::string(validity_convention_name(config.convention)) + "'";
    if (config.empty_when)
      refusal += "; empty_when 'to_before_from' accepts only a date to bound exactly one day before a date from bound";
    return std::unexpected(std::move(refusal));
  }
  // Inverted pairs have already returned, so this can hold only when both bounds are the same
  // instant, such as a date and a date-time at its midnight.
  if (config.convention == ValidityConvention::HalfOpen && as_instant(f) >= as_instant(t))
    out.empty = EmptyKind::HalfOpenEqual;
  return out;
}

DeclarationConflict temporal_declaration_conflict_check(const ValidTimeRegistry& registry,
                                                        const DeclarationTarget& target, const TemporalConfig& config) {
  // A node label has at most one entry, but a relationship type may hold several with the same
  // source type, or several with none, so all matches are collected.
  std::vector<const TemporalConfig*> matches;
  if (target.kind == DeclarationKind::Node) {
    if (const auto it = registry.nodes.find(target.name); it != registry.nodes.end()) matches.push_back(&it->second);
  } else if (const auto it = registry.relationships.find(target.name); it != registry.relationships.end()) {
    for (const TemporalConfig& held : it->second)
      if (held.source_type == target.source_type) matches.push_back(&held);
  }
  if (matches.empty()) return DeclarationIsNew{};
  // One identical match is enough, even when other matches differ. The refusal further down quotes
  // the first match in insertion order.
  for (const TemporalConfig* held : matches)
    if (held->valid_from == config.valid_from && held->valid_to == config.valid_to &&
        held->convention == config.convention && held->empty_when == config.empty_when)
      return DeclarationIsIdentical{};
  const TemporalConfig& first = *matches.front();
  return describe_declaration_target(target) + " is already declared with from '" + first.valid_from + "', to '" +
         first.valid_to + "', convention '" + std::string(validity_convention_name(first.convention)) + "'" +
         (first.empty_when ? ", empty_when 'to_before_from'" : "") + ". Undeclare it first to change it.";
}

void temporal_registry_insert(ValidTimeRegistry& registry, const DeclarationTarget& target, TemporalConfig config,
                              std::optional<std::uint64_t> abutting_rows) {
  if (target.kind == DeclarationKind::Node) {
    config.source_type.reset();
    registry.nodes.insert_or_assign(target.name, std::move(config));
  } else {
    // The source type is taken from the target, whatever the configuration carried, because the
    // conflict check finds entries by comparing the two.
    config.source_type = target.source_type;
    registry.relationships[target.name].push_back(std::move(config));
  }
  // The saved form keeps one count per declared name.
  if (abutting_rows) registry.abutting_rows.insert_or_assign(target.name, *abutting_rows);
  else registry.abutting_rows.erase(target.name);
}

// Sorts the starts once and looks each end up by binary search, which avoids comparing every pair
// of rows. Every start goes into the list of days, and also into either the dates or the times
// depending on its kind.
std::uint64_t count_abutting_rows(std::span<const AuditedInterval> rows) {
  std::vector<std::int32_t> start_days;
  std::vector<std::int32_t> start_dates;
  std::vector<LocalDateTime> start_times;
  for (const AuditedInterval& row : rows) {
    if (!row.from) continue;
    start_days.push_back(row.from->at.date.days);
    if (row.from->is_date) start_dates.push_back(row.from->at.date.days);
    else start_times.push_back(row.from->at);
  }
  std::sort(start_days.begin(), start_days.end());
  std::sort(start_dates.begin(), start_dates.end());
  std::sort(start_times.begin(), start_times.end());
  const auto occurrences = [](const auto& sorted, const auto& key) -> std::uint64_t {
    const auto [lo, hi] = std::equal_range(sorted.begin(), sorted.end(), key);
    return static_cast<std::uint64_t>(hi - lo);
  };
  const auto meets = [](const ValidInstant& start, const ValidInstant& end) {
    // Must apply the same matching rule as the lookups below, since its result is used to take a
    // row's own start back out of their count.
    if (end.is_date) return start.at.date == end.at.date;
    return start.is_date ? start.at.date == end.at.date : start.at == end.at;
  };
  std::uint64_t abutting = 0;
  for (const AuditedInterval& row : rows) {
    if (!row.to) continue;
    const ValidInstant& end = *row.to;
    // The dates and the times are disjoint lists, so adding their matches counts no start twice.
    // An end at 10:00 on day 5 is met by the date of day 5 and by a start at exactly 10:00, but
    // not by one at 09:00.
    std::uint64_t met = end.is_date ? occurrences(start_days, end.at.date.days)
                                    : occurrences(start_dates, end.at.date.days) + occurrences(start_times, end.at);
    // A lone row from day 5 to day 5 finds its own start, so met goes from 1 to 0 and the row is
    // not counted. The decrement cannot go below zero, because a start that meets the end was
    // among those found.
    if (row.from && meets(*row.from, end)) --met;
    // A row counts once however many starts meet its end.
    if (met > 0) ++abutting;
  }
  return abutting;
}

}  // namespace tessel::graph::features::temporal
