/*
 * Binds the lower-case names of the temporal functions to their bodies and hands the table out as
 * one family. Several names share a body, such as clock_body and truncate_body, so those bodies
 * must learn from the call itself which type or clock is meant. Names are found by binary search,
 * which makes the order of the rows part of the contract.
 */
#include <algorithm>
#include <array>

#include "graph/languages/cypher/executor/scalar_functions/families.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_bodies.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// Rows are in byte order, where '.' comes before '_' and '_' before letters: date.truncate,
// date_diff, datediff. The array size must be changed together with the rows.
constexpr std::array<ScalarFunction, 38> kTemporalFunctions{{
    {"add_days", add_days_body},
    {"add_months", add_months_body},
    {"add_years", add_years_body},
    {"date", date_body},
    {"date.realtime", clock_body},
    {"date.statement", clock_body},
    {"date.transaction", clock_body},
    {"date.truncate", truncate_body},
    {"date_diff", date_diff_body},
    {"date_truncate", date_truncate_body},
    {"datediff", date_diff_body},
    {"datetime", datetime_body},
    {"datetime.fromepoch", datetime_from_epoch_body},
    {"datetime.fromepochmillis", datetime_from_epoch_millis_body},
    {"datetime.realtime", clock_body},
    {"datetime.statement", clock_body},
    {"datetime.transaction", clock_body},
    {"datetime.truncate", truncate_body},
    {"duration", duration_body},
    {"duration.between", duration_between_body},
    {"duration.indays", duration_in_days_body},
    {"duration.inmonths", duration_in_months_body},
    {"duration.inseconds", duration_in_seconds_body},
    {"localdatetime", localdatetime_body},
    {"localdatetime.realtime", clock_body},
    {"localdatetime.statement", clock_body},
    {"localdatetime.transaction", clock_body},
    {"localdatetime.truncate", truncate_body},
    {"localtime", localtime_body},
    {"localtime.realtime", clock_body},
    {"localtime.statement", clock_body},
    {"localtime.transaction", clock_body},
    {"localtime.truncate", truncate_body},
    {"time", time_body},
    {"time.realtime", clock_body},
    {"time.statement", clock_body},
    {"time.transaction", clock_body},
    {"time.truncate", truncate_body},
}};
// A row out of order stops the build here. Equal neighbours count as sorted, so this does not
// detect a duplicate name.
static_assert(std::ranges::is_sorted(kTemporalFunctions, {}, &ScalarFunction::name), "the lookup is a binary search");

}  // namespace

ScalarFunctionFamily temporal_functions() noexcept { return kTemporalFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
