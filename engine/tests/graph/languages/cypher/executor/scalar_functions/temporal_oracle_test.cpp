// Compares the temporal functions with answers computed at test time by Python's datetime and zoneinfo on this
// machine's zone data (tests/python/temporal_cases.py): constructors of every form, ISO week-year edges,
// wall times in zone changes, differences across them, truncation units and duration normalisation.
// VANTREL_TEMPORAL_CASES names a ready file of cases instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "../executor_test_support.hpp"
#include "datatypes/time_zone.hpp"
#include "support/python_cases.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using testing::expr_of;

std::string date_time_text(const datatypes::LocalDateTime& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "T%02u:%02u:%02u.%09u", t.secs / 3600, t.secs / 60 % 60, t.secs % 60, t.frac);
  return datatypes::format_iso_date(t.date) + buffer;
}

// The engine's value in the plain form of the case file.
std::string rendered(const EvalResult& r) {
  if (!r) return "error " + r.error();
  const Value& v = *r;
  switch (v.kind()) {
    case ValueKind::Null: return "null";
    case ValueKind::Int64: return "int " + std::to_string(v.as_int64());
    case ValueKind::DateTime: return "date " + datatypes::format_iso_date(v.as_date());
    case ValueKind::Timestamp: return "localdatetime " + date_time_text(v.as_timestamp());
    case ValueKind::LocalTime: return "localtime " + std::to_string(v.as_local_time());
    case ValueKind::Time:
      return "time " + std::to_string(v.as_time().nanos) + " " + std::to_string(v.as_time().offset_secs);
    case ValueKind::ZonedDateTime: {
      const datatypes::ZonedDateTime& z = v.as_zoned();
      const std::string zone = z.zone.number == 0 ? "-" : std::string(datatypes::zone_name(z.zone));
      return "datetime " + date_time_text(z.utc) + " " + std::to_string(z.offset_secs) + " " + zone;
    }
    case ValueKind::Duration: {
      const datatypes::Duration& d = v.as_duration();
      return "duration " + std::to_string(d.months) + " " + std::to_string(d.days) + " " + std::to_string(d.seconds) +
             " " + std::to_string(d.nanos);
    }
    default: return "other " + datatypes::value_debug(v);
  }
}

TEST(TemporalOracle, ResultsMatchPythonDatetimeAndZoneinfo) {
  std::string problem;
  const std::string text = tessel::testing::python_cases("VANTREL_TEMPORAL_CASES", "temporal_cases.py", problem);
  ASSERT_TRUE(problem.empty()) << problem;
  CypherExecutor ex;
  ex.functions = &engine_scalar_functions();
  const ResultRow row;
  std::istringstream lines(text);
  std::string line;
  std::size_t cases = 0, mismatches = 0;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string expression = line.substr(0, tab), expected = line.substr(tab + 1);
    const std::string got = rendered(expression::evaluate_expression(ex, expr_of(expression), row));
    ++cases;
    if (got != expected && ++mismatches <= 40) ADD_FAILURE() << expression << "\n  want " << expected << "\n  got  " << got;
  }
  EXPECT_EQ(mismatches, 0u) << "of " << cases << " cases";
  // The generator covers every family of cases; a nearly empty file means it stopped early.
  EXPECT_GT(cases, 5000u);
}

TEST(StatementClock, EveryClockFunctionOfAStatementReadsOneInstant) {
  CypherExecutor ex;
  ex.functions = &engine_scalar_functions();
  const ResultRow row;
  const auto value = [&](std::string_view text) {
    const EvalResult r = expression::evaluate_expression(ex, expr_of(text), row);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error());
    return r ? *r : Value::null();
  };
  const Value first = value("datetime()");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rendered(value("datetime()")), rendered(first));
  EXPECT_EQ(rendered(value("date()")), rendered(value("date(datetime())")));
  EXPECT_EQ(rendered(value("time()")), rendered(value("time(datetime())")));
  // A copy of the executor, as a subquery makes, reads the same instant.
  const CypherExecutor copy = ex;
  EXPECT_EQ(rendered(expression::evaluate_expression(copy, expr_of("datetime()"), row)), rendered(first));
}

// An expression and its rendered value.
struct ExpressionCase {
  const char* expression;
  const char* rendered;
};

// The rendered value of one expression, evaluated on an empty row by a fresh executor.
std::string evaluated(const char* expression) {
  CypherExecutor ex;
  ex.functions = &engine_scalar_functions();
  return rendered(expression::evaluate_expression(ex, expr_of(expression), ResultRow{}));
}

// The epoch forms count from 1970-01-01T00:00Z; a negative count of nanoseconds borrows from the seconds.
TEST(EpochForms, GiveTheUtcDatetimeSoLongAfterTheEpoch) {
  for (const ExpressionCase& c : {
           ExpressionCase{"datetime.fromepoch(416779, 999999999)", "datetime 1970-01-05T19:46:19.999999999 0 -"},
           ExpressionCase{"datetime.fromEpochMillis(237821673987)", "datetime 1977-07-15T13:34:33.987000000 0 -"},
           ExpressionCase{"datetime.fromepoch(-1, 0)", "datetime 1969-12-31T23:59:59.000000000 0 -"},
           ExpressionCase{"datetime.fromepoch(0, -1)", "datetime 1969-12-31T23:59:59.999999999 0 -"},
           ExpressionCase{"datetime.fromepochmillis(-1)", "datetime 1969-12-31T23:59:59.999000000 0 -"},
           ExpressionCase{"datetime.fromepoch(null, 1)", "null"},
           ExpressionCase{"datetime.fromepoch(1.5, 0)", "error datetime.fromepoch() arguments must be integers, got Float64"},
           ExpressionCase{"datetime.fromepoch(1)", "error datetime.fromepoch() requires 2 arguments: "
                                               "datetime.fromepoch(seconds, nanoseconds)"},
       }) {
    EXPECT_EQ(evaluated(c.expression), c.rendered) << c.expression;
  }
}

// localdatetime() reads a text in every date form datetime() reads, the time of day in basic or extended form.
TEST(LocalDateTimeText, ReadsTheDateFormsOfDatetime) {
  for (const ExpressionCase& c : {
           ExpressionCase{"localdatetime('2015-W30-2T214032.142')", "localdatetime 2015-07-21T21:40:32.142000000"},
           ExpressionCase{"localdatetime('2015-202T21:40:32')", "localdatetime 2015-07-21T21:40:32.000000000"},
           ExpressionCase{"localdatetime('2015T214032')", "localdatetime 2015-01-01T21:40:32.000000000"},
           ExpressionCase{"localdatetime('20150721T21:40')", "localdatetime 2015-07-21T21:40:00.000000000"},
           ExpressionCase{"localdatetime('2015-W30T2140')", "localdatetime 2015-07-20T21:40:00.000000000"},
           ExpressionCase{"localdatetime(' 2015202T21 ')", "localdatetime 2015-07-21T21:00:00.000000000"},
           ExpressionCase{"localdatetime('2015-W30-2T25:00')",
                     "error localdatetime(): cannot parse '2015-W30-2T25:00' as an ISO-8601 datetime"},
       }) {
    EXPECT_EQ(evaluated(c.expression), c.rendered) << c.expression;
  }
}

// The clock forms of each constructor: .statement and .transaction read the statement's instant, .realtime
// a value of the same kind; a null time zone gives null, a written one is refused.
TEST(StatementClock, ClockFormsOfEachConstructor) {
  CypherExecutor ex;
  ex.functions = &engine_scalar_functions();
  const ResultRow row;
  const auto eval = [&](const std::string& text) { return expression::evaluate_expression(ex, expr_of(text), row); };
  for (const std::string kind : {"date", "time", "localtime", "localdatetime", "datetime"}) {
    SCOPED_TRACE(kind);
    const EvalResult base = eval(kind + "()");
    ASSERT_TRUE(base.has_value()) << base.error();
    EXPECT_EQ(rendered(eval(kind + ".statement()")), rendered(base));
    EXPECT_EQ(rendered(eval(kind + ".Transaction()")), rendered(base));
    const EvalResult realtime = eval(kind + ".realtime()");
    ASSERT_TRUE(realtime.has_value()) << realtime.error();
    EXPECT_EQ(realtime->kind(), base->kind());
    for (const std::string form : {".statement", ".transaction", ".realtime"}) {
      EXPECT_EQ(rendered(eval(kind + form + "(null)")), "null") << form;
      EXPECT_EQ(rendered(eval(kind + form + "('+01:00')")),
                "error " + kind + form + "(): a time zone argument is not supported; call " + kind + form +
                    "() for the reading in UTC (or on the local wall clock for the local kinds)");
    }
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
