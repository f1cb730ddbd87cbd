#pragma once

#include "datatypes/temporal.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/temporal_map.hpp"

// The bodies of the temporal family (temporal.cpp holds its name table).
namespace tessel::graph::languages::cypher::executor::scalar_functions {

// Constructors: date, datetime, duration, time, localtime, localdatetime.
EvalResult date_body(const ScalarCall& call);
EvalResult datetime_body(const ScalarCall& call);
EvalResult duration_body(const ScalarCall& call);
EvalResult time_body(const ScalarCall& call);
EvalResult localtime_body(const ScalarCall& call);
EvalResult localdatetime_body(const ScalarCall& call);

// What the constructor of `kind` gives without an argument, read from the UTC clock reading `utc`: date, time
// and datetime in UTC, localtime and localdatetime on the process's local wall clock.
datatypes::Value temporal_now(TemporalKind kind, const datatypes::LocalDateTime& utc);

// The clock forms of the five constructors: `date.statement()` and `date.transaction()` read the statement's
// clock (a statement is its own transaction), `date.realtime()` the system clock at the call; the same of
// time, localtime, localdatetime and datetime.
EvalResult clock_body(const ScalarCall& call);

// datetime.fromepoch(seconds, nanoseconds) and datetime.fromepochmillis(milliseconds): the UTC datetime so
// long after 1970-01-01T00:00Z; a null argument gives null.
EvalResult datetime_from_epoch_body(const ScalarCall& call);
EvalResult datetime_from_epoch_millis_body(const ScalarCall& call);

// Date arithmetic: add_days, add_months, add_years, date_truncate, date_diff / datediff.
EvalResult add_days_body(const ScalarCall& call);
EvalResult add_months_body(const ScalarCall& call);
EvalResult add_years_body(const ScalarCall& call);
EvalResult date_truncate_body(const ScalarCall& call);
EvalResult date_diff_body(const ScalarCall& call);

// duration.between, duration.inDays, duration.inMonths, duration.inSeconds.
EvalResult duration_between_body(const ScalarCall& call);
EvalResult duration_in_days_body(const ScalarCall& call);
EvalResult duration_in_months_body(const ScalarCall& call);
EvalResult duration_in_seconds_body(const ScalarCall& call);

// date.truncate, time.truncate, localtime.truncate, localdatetime.truncate, datetime.truncate.
EvalResult truncate_body(const ScalarCall& call);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
