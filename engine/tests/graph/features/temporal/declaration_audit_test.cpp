/*
 * Each of three suites feeds a table of cases to one function of the declaration audit. The
 * interval and registry tests fold their result, whether a verdict or a refusal, into one string,
 * so a single comparison covers every outcome. Refusals are matched word for word, which makes
 * their wording part of what is tested. `config_of` fixes the property names `vf` and `vt` that
 * those messages quote, so changing them there means changing the expected texts too.
 */
#include "graph/features/temporal/declaration_audit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valid_time_test_support.hpp"

// A row's interval as a declaration reads it (instants, inverted and empty rows, the texts of refusals), the
// registry's answer to a new declaration, and the count of rows whose end another row's start meets.
namespace tessel::graph::features::temporal {
namespace {

using datatypes::Value;
using testing::at;
using testing::date;

// Takes an hour and a minute, and wraps the plain datetime of the support header in a `Value`, the
// type the interval check reads its bounds from.
Value timestamp(std::int32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t hour, std::uint32_t minute) {
  return Value::timestamp(at(y, m, d, hour, minute));
}

// With `empty_when` false the rule stays unset, and a closed interval that ends the day before it
// starts is refused as inverted. With it true, that same interval is accepted and reported as
// empty.
TemporalConfig config_of(ValidityConvention convention, bool empty_when = false) {
  TemporalConfig config{"vf", "vt", convention, std::nullopt, std::nullopt};
  if (empty_when) config.empty_when = EmptyWhen::ToBeforeFrom;
  return config;
}

struct IntervalCase {
  std::string label;
  Value from;
  Value to;
  TemporalConfig config;
  std::string want;  // "ok", "empty closed", "empty half_open", or the refusal
};

void PrintTo(const IntervalCase& c, std::ostream* out) { *out << c.label; }

// Bare `testing::` supplies `at`, `date` and `day` here, while `::testing::` is GoogleTest; keep
// the leading colons.
class CheckValidTimeInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(CheckValidTimeInterval, AcceptsCountsOrRefuses) {
  const IntervalCase& c = GetParam();
  const auto checked = check_valid_time_interval(c.from, c.to, c.config);
  std::string got;
  // The error has to be ruled out first, since `checked->empty` may be read only when the check
  // succeeded. An accepted row then either has no empty kind, which gives "ok", or names which of
  // the two kinds of emptiness applies.
  if (!checked) got = checked.error();
  else if (!checked->empty) got = "ok";
  else got = *checked->empty == EmptyKind::ClosedToBeforeFrom ? "empty closed" : "empty half_open";
  EXPECT_EQ(got, c.want);
}

// The case `date_texts` expects the same words from string bounds, so a text that reads as a date
// is quoted just as the date would be.
const std::string kInverted = "the from bound vf ('2024-03-02') is after the to bound vt ('2024-03-01'), an inverted "
                              "interval under convention 'closed'";
// Begins with a space because it is appended straight after the bound and its kind, as in "42
// (INTEGER)".
const std::string kKinds = " is not a date, a local datetime, a zoned datetime or an ISO date/datetime string (NULL "
                           "leaves it open)";

// A date as the end bound means different things under the two conventions. Closed includes the
// whole day, so a start at 10:00 on the end day is fine; half-open stops at that day's midnight,
// so 10:00 lies after the end and is refused, while a start at 00:00 equals it and leaves the row
// empty. The rule for closed rows allows a gap of exactly one day, also across a year: 2024-01-01
// to 2023-12-31 passes, 2024-03-02 to 2024-02-29 does not. A null bound is open and can't be
// inverted.
INSTANTIATE_TEST_SUITE_P(
    Bounds, CheckValidTimeInterval,
    ::testing::Values(
        IntervalCase{"closed_day_before_under_empty_when", date(2024, 3, 2), date(2024, 3, 1),
                     config_of(ValidityConvention::Closed, true), "empty closed"},
        IntervalCase{"closed_two_days_before_under_empty_when", date(2024, 3, 2), date(2024, 2, 29),
                     config_of(ValidityConvention::Closed, true),
                     "the from bound vf ('2024-03-02') is after the to bound vt ('2024-02-29'), an inverted interval "
                     "under convention 'closed'; empty_when 'to_before_from' accepts only a date to bound exactly one "
                     "day before a date from bound"},
        IntervalCase{"last_day_of_the_previous_year", date(2024, 1, 1), date(2023, 12, 31),
                     config_of(ValidityConvention::Closed, true), "empty closed"},
        IntervalCase{"closed_day_before_without_empty_when", date(2024, 3, 2), date(2024, 3, 1),
                     config_of(ValidityConvention::Closed), kInverted},
        IntervalCase{"closed_equal_dates", date(2024, 3, 1), date(2024, 3, 1), config_of(ValidityConvention::Closed),
                     "ok"},
        IntervalCase{"half_open_equal_dates", date(2024, 3, 1), date(2024, 3, 1),
                     config_of(ValidityConvention::HalfOpen), "empty half_open"},
        IntervalCase{"half_open_midnight_start_on_the_end_day", timestamp(2024, 3, 1, 0, 0), date(2024, 3, 1),
                     config_of(ValidityConvention::HalfOpen), "empty half_open"},
        IntervalCase{"half_open_later_start_on_the_end_day", timestamp(2024, 3, 1, 10, 0), date(2024, 3, 1),
                     config_of(ValidityConvention::HalfOpen),
                     "the from bound vf ('2024-03-01 10:00:00') is after the to bound vt ('2024-03-01'), an inverted "
                     "interval under convention 'half_open'"},
        IntervalCase{"closed_later_start_on_the_end_day", timestamp(2024, 3, 1, 10, 0), date(2024, 3, 1),
                     config_of(ValidityConvention::Closed), "ok"},
        IntervalCase{"date_start_before_a_time_on_its_day", date(2024, 3, 1), timestamp(2024, 3, 1, 0, 0),
                     config_of(ValidityConvention::HalfOpen), "empty half_open"},
        IntervalCase{"open_start", Value::null(), date(2000, 1, 1), config_of(ValidityConvention::Closed), "ok"},
        IntervalCase{"open_end", date(2024, 3, 2), Value::null(), config_of(ValidityConvention::HalfOpen), "ok"},
        IntervalCase{"date_texts", Value::string("2024-03-02"), Value::string("2024-03-01"),
                     config_of(ValidityConvention::Closed),
                     "the from bound vf ('2024-03-02') is after the to bound vt ('2024-03-01'), an inverted interval "
                     "under convention 'closed'"},
        IntervalCase{"integer_from", Value::int64(42), date(2024, 3, 1), config_of(ValidityConvention::Closed),
                     "property 'vf': the from bound 42 (INTEGER)" + kKinds},
        IntervalCase{"unreadable_text_to", date(2024, 3, 1), Value::string("soon"),
                     config_of(ValidityConvention::Closed), "property 'vt': the to bound 'soon' (STRING)" + kKinds}),
    [](const auto& info) { return info.param.label; });

struct ConflictCase {
  std::string label;
  // Kind, name and optional source type; the cases below show that a difference in one of them is
  // enough to make a declaration new.
  DeclarationTarget target;
  TemporalConfig config;
  std::string want;  // "new", "identical" or the refusal
};

void PrintTo(const ConflictCase& c, std::ostream* out) { *out << c.label; }

class DeclarationConflictCheck : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(DeclarationConflictCheck, ComparesWithTheDeclarationsHeld) {
  // Built afresh for each case, so no case sees declarations from another. It holds one node label
  // with the empty rule and one relationship type with a source, the two that the table's targets
  // are measured against.
  ValidTimeRegistry registry;
  temporal_registry_insert(registry, {DeclarationKind::Node, "Event", std::nullopt}, config_of(ValidityConvention::Closed, true),
                           std::nullopt);
  temporal_registry_insert(registry, {DeclarationKind::Relationship, "KNOWS", "Person"},
                           config_of(ValidityConvention::HalfOpen), 2);
  const ConflictCase& c = GetParam();
  const DeclarationConflict answer = temporal_declaration_conflict_check(registry, c.target, c.config);
  // The two marker types are tested first because `std::get` throws when the variant holds
  // something else. What remains is the refusal text, which is compared as it stands.
  std::string got = std::holds_alternative<DeclarationIsNew>(answer)         ? "new"
                    : std::holds_alternative<DeclarationIsIdentical>(answer) ? "identical"
                                                                             : std::get<std::string>(answer);
  EXPECT_EQ(got, c.want);
}

// A declaration already held under the same target is identical only if its whole configuration
// matches: dropping the empty rule or switching the convention is refused. The message describes
// the configuration held, not the one asked for, and mentions `empty_when` only where it is set,
// so the text for 'KNOWS' ends after the convention. An unsourced 'KNOWS' may stand beside the one
// sourced from 'Person'.
INSTANTIATE_TEST_SUITE_P(
    Registry, DeclarationConflictCheck,
    ::testing::Values(
        ConflictCase{"same_node_declaration", {DeclarationKind::Node, "Event", std::nullopt},
                     config_of(ValidityConvention::Closed, true), "identical"},
        ConflictCase{"node_declaration_without_the_rule",
                     {DeclarationKind::Node, "Event", std::nullopt},
                     config_of(ValidityConvention::Closed),
                     "node label 'Event' is already declared with from 'vf', to 'vt', convention 'closed', empty_when "
                     "'to_before_from'. Undeclare it first to change it."},
        ConflictCase{"other_source_type", {DeclarationKind::Relationship, "KNOWS", "Robot"},
                     config_of(ValidityConvention::Closed), "new"},
        ConflictCase{"unsourced_beside_a_sourced_one", {DeclarationKind::Relationship, "KNOWS", std::nullopt},
                     config_of(ValidityConvention::Closed), "new"},
        ConflictCase{"same_source_other_convention",
                     {DeclarationKind::Relationship, "KNOWS", "Person"},
                     config_of(ValidityConvention::Closed),
                     "relationship type 'KNOWS' from source type 'Person' is already declared with from 'vf', to 'vt', "
                     "convention 'half_open'. Undeclare it first to change it."},
        ConflictCase{"a_label_named_like_a_relationship_type", {DeclarationKind::Node, "KNOWS", std::nullopt},
                     config_of(ValidityConvention::HalfOpen), "new"}),
    [](const auto& info) { return info.param.label; });

struct AbuttingCase {
  std::string label;
  // Each row is a start and an end, and `std::nullopt` marks a side that is open.
  std::vector<AuditedInterval> rows;
  // Counts rows, not pairs: two rows that meet each other count as 2.
  std::uint64_t want;
};

void PrintTo(const AbuttingCase& c, std::ostream* out) { *out << c.label; }

class CountAbuttingRows : public ::testing::TestWithParam<AbuttingCase> {};

TEST_P(CountAbuttingRows, CountsRowsWhoseEndAnotherStartMeets) {
  EXPECT_EQ(count_abutting_rows(GetParam().rows), GetParam().want);
}

// `on` stands for a whole day and `at_time` for a full hour within one; the cases mix them because
// the two meet by different rules.
ValidInstant on(std::int32_t y, std::uint32_t m, std::uint32_t d) { return ValidInstant::date(testing::day(y, m, d)); }
ValidInstant at_time(std::int32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t hour) {
  return testing::instant_at(at(y, m, d, hour, 0));
}

// When either side is a whole day, sharing that day is enough: an end on 1 March meets a start at
// 09:00, and an end at 10:00 meets a start on 1 March. Two times must be equal, so 10:00 misses
// 09:00. A row does not meet its own start, which is why the single one-day row gives 0 and two of
// them give 2. Open sides meet nothing. An end on 29 February does not meet a start on 1 March,
// although the days are adjacent; the function is given no convention that could join them.
INSTANTIATE_TEST_SUITE_P(
    Rows, CountAbuttingRows,
    ::testing::Values(
        AbuttingCase{"date_end_meets_date_start", {{on(2024, 1, 1), on(2024, 3, 1)}, {on(2024, 3, 1), std::nullopt}}, 1},
        AbuttingCase{"date_end_meets_a_time_on_its_day",
                     {{on(2024, 1, 1), on(2024, 3, 1)}, {at_time(2024, 3, 1, 9), std::nullopt}}, 1},
        AbuttingCase{"time_end_meets_the_date_of_its_day",
                     {{on(2024, 1, 1), at_time(2024, 3, 1, 10)}, {on(2024, 3, 1), std::nullopt}}, 1},
        AbuttingCase{"time_end_meets_the_same_time",
                     {{on(2024, 1, 1), at_time(2024, 3, 1, 10)}, {at_time(2024, 3, 1, 10), std::nullopt}}, 1},
        AbuttingCase{"time_end_misses_an_earlier_time",
                     {{on(2024, 1, 1), at_time(2024, 3, 1, 10)}, {at_time(2024, 3, 1, 9), std::nullopt}}, 0},
        AbuttingCase{"a_row_within_one_day_alone", {{on(2024, 3, 1), on(2024, 3, 1)}}, 0},
        AbuttingCase{"two_rows_of_one_day_meet_each_other",
                     {{on(2024, 3, 1), on(2024, 3, 1)}, {on(2024, 3, 1), on(2024, 3, 1)}}, 2},
        AbuttingCase{"open_rows", {{std::nullopt, std::nullopt}, {std::nullopt, on(2024, 3, 1)}}, 0},
        AbuttingCase{"a_gap_of_one_day", {{on(2024, 1, 1), on(2024, 2, 29)}, {on(2024, 3, 1), std::nullopt}}, 0}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace tessel::graph::features::temporal
