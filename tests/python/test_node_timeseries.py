"""Node time series put in through a writable graph MCP server (db.timeseries.set and db.timeseries.add), saved,
and read back by `vantrel-cli query` from the saved file: each ts_* function answers what the rules computed here
in Python give (resampling by year, month and day, windows with one and two bounds, null bounds, NaN and infinity
as missing, gaps, and date keys given as texts, integers, dates and date-times, zoned ones read in UTC); every
refusal has its exact text; a damaged series section refuses the load naming it; a deleted node's series does not
pass to a node created after it.
"""

import calendar
import datetime as dt
import math
import random
import subprocess

import pytest

from conftest import CLI, query_graph
from test_graph_mcp_writes import write_and_save

NAN, INF = float("nan"), float("inf")


def month_keys():
    """Monthly keys 2019-01 to 2021-12 with three months left out (gaps)."""
    keys = [dt.date(y, m, 1) for y in (2019, 2020, 2021) for m in range(1, 13)]
    return [k for k in keys if k not in (dt.date(2019, 7, 1), dt.date(2020, 4, 1), dt.date(2020, 5, 1))]


def series_values(keys, seed, missing):
    rng = random.Random(seed)
    values = [round(rng.uniform(-50.0, 150.0), 3) for _ in keys]
    for position, value in missing.items():
        values[position] = value
    return values


MONTHS = month_keys()
# The first observation of 2021-01 is NaN, of 2020-02 infinite; 2020 ends on a missing value.
WELL_OIL = series_values(MONTHS, 11, {MONTHS.index(dt.date(2021, 1, 1)): NAN, MONTHS.index(dt.date(2020, 2, 1)): INF,
                                      MONTHS.index(dt.date(2020, 12, 1)): -INF, 0: NAN})
WELL_GAS = series_values(MONTHS, 12, {})
DAYS = [dt.date(2020, 1, 28) + dt.timedelta(days=i) for i in range(40) if i % 7 != 3]
SENSOR_TEMP = series_values(DAYS, 13, {DAYS.index(dt.date(2020, 2, 29)): NAN})
YEARS = [dt.date(y, 1, 1) for y in (2015, 2016, 2018, 2019, 2020)]
STATION_RAIN = series_values(YEARS, 14, {1: INF})

SERIES = {  # (type, id): (resolution, {channel: (keys, values)})
    ("Well", "W1"): ("month", {"oil": (MONTHS, WELL_OIL), "gas": (MONTHS, WELL_GAS)}),
    ("Sensor", "S1"): ("day", {"temp": (DAYS, SENSOR_TEMP)}),
    ("Station", "T1"): ("year", {"rain": (YEARS, STATION_RAIN)}),
}


def cypher_number(value):
    if math.isnan(value):
        return "0.0/0.0"
    if math.isinf(value):
        return "1.0/0.0" if value > 0 else "-1.0/0.0"
    return repr(value)


def add_statement(node_type, node_id, channels):
    keys = next(iter(channels.values()))[0]
    rows = []
    for i, key in enumerate(keys):
        values = ", ".join(f"{name}: {cypher_number(vals[i])}" for name, (_, vals) in channels.items())
        # Daily keys travel as dates, the others as texts naming their period.
        time = f"date('{key.isoformat()}')" if node_type == "Sensor" else f"'{key.year}-{key.month}'"
        rows.append(f"{{t: {time}, v: {{{values}}}}}")
    return (f"MATCH (n:{node_type} {{id: '{node_id}'}}) UNWIND [{', '.join(rows)}] AS row "
            "WITH collect({node: n, time: row.t, values: row.v}) AS entries "
            f"CALL db.timeseries.add({{type: '{node_type}', entries: entries}}) YIELD stored RETURN stored")


@pytest.fixture(scope="module")
def series_graph(shop_graph, tmp_path_factory):
    path = tmp_path_factory.mktemp("series") / "served.tsl"
    path.write_bytes(shop_graph.read_bytes())
    writes = ["CREATE (:Well {id: 'W1'}), (:Well {id: 'W2'}), (:Well {id: 'W3'}), (:Sensor {id: 'S1'}), "
              "(:Station {id: 'T1'})",
              "CALL db.timeseries.set({type: 'Well', resolution: 'month', channels: ['oil', 'gas'], "
              "units: {oil: 'bbl'}}) YIELD type RETURN type",
              "CALL db.timeseries.set({type: 'Sensor', resolution: 'day'}) YIELD type RETURN type",
              "CALL db.timeseries.set({type: 'Station', resolution: 'year'}) YIELD type RETURN type"]
    writes += [add_statement(t, i, channels) for (t, i), (_, channels) in SERIES.items()]
    # W3 gets a series and is deleted; the node created after it must not inherit it.
    writes += [add_statement("Well", "W3", {"oil": ([dt.date(2020, 1, 1)], [5.0])}),
               "MATCH (n:Well {id: 'W3'}) DETACH DELETE n", "CREATE (:Well {id: 'W4'})"]
    assert write_and_save(path, "pytest-node-timeseries", writes) == []
    return path


# ---- the rules, written out over plain lists ----

def period(bound):
    """(first day, last day) of a date key: ('year', y), ('month', y, m) or ('day', date)."""
    if bound[0] == "year":
        return dt.date(bound[1], 1, 1), dt.date(bound[1], 12, 31)
    if bound[0] == "month":
        y, m = bound[1], bound[2]
        return dt.date(y, m, 1), dt.date(y, m, calendar.monthrange(y, m)[1])
    return bound[1], bound[1]


def truncated(day, resolution):
    if resolution == "month":
        return day.replace(day=1)
    if resolution == "year":
        return day.replace(month=1, day=1)
    return day


def selected(keys, bounds):
    if not bounds or (len(bounds) == 1 and bounds[0] is None):
        return list(range(len(keys)))
    if len(bounds) == 1:
        low, high = period(bounds[0])
    else:
        low = period(bounds[0])[0] if bounds[0] else dt.date.min
        high = period(bounds[1])[1] if bounds[1] else dt.date.max
    return [i for i, k in enumerate(keys) if low <= k <= high]


def finite_in(keys, values, bounds):
    return [values[i] for i in selected(keys, bounds) if math.isfinite(values[i])]


def value_in_period(keys, values, resolution, bound):
    if bound is None:
        return None
    low, high = truncated(period(bound)[0], resolution), period(bound)[1]
    inside = [i for i, k in enumerate(keys) if low <= k <= high]
    if not inside or not math.isfinite(values[inside[0]]):
        return None
    return values[inside[0]]


def oracle(function, resolution, keys, values, bounds):
    finite = finite_in(keys, values, bounds)
    if function == "ts_sum":
        return sum(finite)
    if function == "ts_avg":
        return sum(finite) / len(finite) if finite else None
    if function == "ts_min":
        return min(finite) if finite else None
    if function == "ts_max":
        return max(finite) if finite else None
    if function == "ts_count":
        return len(finite)
    if function == "ts_first":
        return next((v for v in values if math.isfinite(v)), None)
    if function == "ts_last":
        return next((v for v in reversed(values) if math.isfinite(v)), None)
    if function == "ts_at":
        if bounds[0] is None:
            return None
        wanted = truncated(period(bounds[0])[0], resolution)
        at = [i for i, k in enumerate(keys) if k == wanted]
        return values[at[0]] if at and math.isfinite(values[at[0]]) else None
    if function == "ts_delta":
        before = value_in_period(keys, values, resolution, bounds[0])
        after = value_in_period(keys, values, resolution, bounds[1])
        return None if before is None or after is None else after - before
    if function == "ts_series":
        return [{"time": keys[i].isoformat(), "value": values[i] if math.isfinite(values[i]) else None}
                for i in selected(keys, bounds)]
    raise AssertionError(function)


def utc_day(text):
    return dt.datetime.fromisoformat(text).astimezone(dt.timezone.utc).date()


# Date arguments: the Cypher text and the key it stands for.
Y2020 = ("'2020'", ("year", 2020))
INT2020 = ("2020", ("year", 2020))
FEB2020 = ("'2020-2'", ("month", 2020, 2))
JUN2021 = ("'2021-6'", ("month", 2021, 6))
DEC2020 = ("'2020-12'", ("month", 2020, 12))
DEC2019 = ("'2019-12'", ("month", 2019, 12))
JAN2021 = ("'2021-1'", ("month", 2021, 1))
MAR2020 = ("'2020-3'", ("month", 2020, 3))
NULL = ("null", None)
DAY_FEB15 = ("'2020-02-15'", ("day", dt.date(2020, 2, 15)))
COMPACT_DAY = ("'20200615'", ("day", dt.date(2020, 6, 15)))
DATE_VALUE = ("date('2020-02-15')", ("day", dt.date(2020, 2, 15)))
LOCAL_DATETIME = ("localdatetime('2020-06-30T23:59:00')", ("day", dt.date(2020, 6, 30)))
# 22:00 at UTC-5 on 29 February is 1 March in UTC.
ZONED = ("datetime('2020-02-29T22:00:00-05:00')", ("day", utc_day("2020-02-29T22:00:00-05:00")))
ZONED_AHEAD = ("datetime('2021-01-01T01:00:00+03:00')", ("day", utc_day("2021-01-01T01:00:00+03:00")))

CASES = [  # (type, id, channel, function, date arguments)
    *[("Well", "W1", "oil", f, b) for f in ("ts_sum", "ts_avg", "ts_min", "ts_max", "ts_count", "ts_series")
      for b in ([], [Y2020], [INT2020], [Y2020, JUN2021], [NULL, DEC2020], [MAR2020, NULL], [NULL],
                [NULL, NULL], [FEB2020], [JAN2021], [DAY_FEB15, ZONED_AHEAD], [JUN2021, Y2020])],
    *[("Well", "W1", "gas", f, b) for f in ("ts_sum", "ts_count") for b in ([Y2020, JUN2021], [DEC2019])],
    *[("Well", "W1", c, f, []) for c in ("oil", "gas") for f in ("ts_first", "ts_last")],
    *[("Well", "W1", "oil", "ts_at", [b]) for b in (FEB2020, DAY_FEB15, DATE_VALUE, ZONED, LOCAL_DATETIME, MAR2020,
                                                     ("'2020-4'", ("month", 2020, 4)), JAN2021, NULL, COMPACT_DAY)],
    *[("Well", "W1", "oil", "ts_delta", b) for b in ([DEC2019, JAN2021], [Y2020, ("'2021'", ("year", 2021))],
                                                      [FEB2020, MAR2020], [MAR2020, DEC2019], [NULL, MAR2020])],
    *[("Sensor", "S1", "temp", f, b) for f in ("ts_sum", "ts_avg", "ts_count", "ts_series")
      for b in ([FEB2020], [Y2020], [("'2020-2-10'", ("day", dt.date(2020, 2, 10))), ("'2020-2-20'", ("day", dt.date(2020, 2, 20)))])],
    *[("Sensor", "S1", "temp", "ts_at", [b]) for b in (("'2020-2-29'", ("day", dt.date(2020, 2, 29))), DATE_VALUE,
                                                        ZONED, LOCAL_DATETIME)],
    *[("Station", "T1", "rain", "ts_at", [b]) for b in (Y2020, INT2020, DAY_FEB15, FEB2020, ("'2017'", ("year", 2017)),
                                                         ("'2016'", ("year", 2016)))],
    *[("Station", "T1", "rain", f, b) for f in ("ts_sum", "ts_max", "ts_series")
      for b in ([("2016", ("year", 2016)), ("2019", ("year", 2019))], [])],
    ("Station", "T1", "rain", "ts_delta", [("2015", ("year", 2015)), Y2020]),
]


def case_id(case):
    node_type, _, channel, function, bounds = case
    return f"{node_type}.{channel}-{function}(" + ",".join(text for text, _ in bounds) + ")"


@pytest.mark.parametrize("case", CASES, ids=[case_id(c) for c in CASES])
def test_each_function_answers_what_the_rules_give(series_graph, case):
    node_type, node_id, channel, function, bounds = case
    resolution, channels = SERIES[(node_type, node_id)]
    keys, values = channels[channel]
    arguments = ", ".join([f"n.{channel}"] + [text for text, _ in bounds])
    [[answer]] = query_graph(series_graph, f"MATCH (n:{node_type} {{id: '{node_id}'}}) RETURN {function}({arguments})")
    expected = oracle(function, resolution, keys, values, [key for _, key in bounds])
    if isinstance(expected, float):
        assert answer == pytest.approx(expected, rel=1e-12, abs=1e-9)
    elif function == "ts_series":
        assert [row["time"] for row in answer] == [row["time"] for row in expected]
        assert [row["value"] for row in answer] == pytest.approx([row["value"] for row in expected])
    else:
        assert answer == expected


W1 = "MATCH (n:Well {id: 'W1'}) RETURN "
S1 = "MATCH (n:Sensor {id: 'S1'}) RETURN "

ERRORS = [
    (W1 + "ts_at(n.oil)", "ts_at() requires 2 arguments: (n.channel, '2020-2')"),
    (W1 + "ts_sum(n.oil, '2020', '2021', '2022')", "ts_sum() requires 1-3 arguments: (n.channel [, 'start'] [, 'end'])"),
    (W1 + "ts_count()", "ts_count() requires 1-3 arguments: (n.channel [, 'start'] [, 'end'])"),
    (W1 + "ts_series(n.oil, 1, 2, 3)", "ts_series() requires 1-3 arguments: (n.channel [, 'start'] [, 'end'])"),
    (W1 + "ts_first(n.oil, '2020')", "ts_first() requires 1 argument: (n.channel)"),
    (W1 + "ts_last()", "ts_last() requires 1 argument: (n.channel)"),
    (W1 + "ts_delta(n.oil, '2020')", "ts_delta() requires 3 arguments: (n.channel, '2019-12', '2021-1')"),
    (W1 + "ts_sum(n)", "ts_*() first argument must be a property access (e.g. n.channel)"),
    ("WITH {oil: 1} AS m RETURN ts_sum(m.oil)", "ts_*(): variable 'm' is not bound to a node"),
    ("MATCH (n:Well {id: 'W2'}) RETURN ts_sum(n.oil)", "ts_*(): node 'n' has no timeseries data"),
    (W1 + "ts_sum(n.water)", "ts_*(): channel 'water' not found on node 'n'. Available: [\"gas\", \"oil\"]"),
    (W1 + "ts_at(n.oil, '2020')",
     "ts_at() key precision 'year' is coarser than the series resolution 'month'; give a month-level key such as "
     "'YYYY-M', or use ts_sum/ts_avg/ts_series for a range"),
    (S1 + "ts_at(n.temp, '2020-2')",
     "ts_at() key precision 'month' is coarser than the series resolution 'day'; give a day-level key such as "
     "'YYYY-M-D', or use ts_sum/ts_avg/ts_series for a range"),
    (W1 + "ts_sum(n.oil, true)",
     "ts_*() date argument must be a string, integer, date, datetime, or null, got Boolean(true)"),
    (W1 + "ts_sum(n.oil, 1.5)", "ts_*() date argument must be a string, integer, date, datetime, or null, got Float64(1.5)"),
    (W1 + "ts_sum(n.oil, 300000)", "ts_*() invalid year: 300000"),
    (W1 + "ts_sum(n.oil, '2020-13')", "Invalid date: 2020-13 out of range"),
    (W1 + "ts_sum(n.oil, '2020-2-30')", "Invalid date: 2020-2-30 out of range"),
    (W1 + "ts_sum(n.oil, 'abc')", "Invalid year 'abc' in date string 'abc'"),
    (W1 + "ts_sum(n.oil, '2020-x')", "Invalid month 'x' in date string '2020-x'"),
    (W1 + "ts_sum(n.oil, '2020-1-x')", "Invalid day 'x' in date string '2020-1-x'"),
    (W1 + "ts_sum(n.oil, '2020-1-2-3')",
     "Invalid date string '2020-1-2-3'. Expected: 'YYYY', 'YYYY-M', 'YYYY-M-D' or 'YYYYMMDD'"),
    # The node created after the deleted W3 does not carry its series.
    ("MATCH (n:Well {id: 'W4'}) RETURN ts_sum(n.oil)", "ts_*(): node 'n' has no timeseries data"),
]


def refusal(graph, statement):
    """The standard error of `vantrel-cli query`, which must fail."""
    run = subprocess.run([str(CLI), "query", "--graph", str(graph), "--format", "json", statement],
                         capture_output=True, text=True)
    assert run.returncode != 0
    return run.stderr


@pytest.mark.parametrize("statement, message", ERRORS, ids=[e[1][:60] for e in ERRORS])
def test_each_refusal_has_its_text(series_graph, statement, message):
    assert message in refusal(series_graph, statement)


def test_a_damaged_series_section_refuses_the_load_naming_it(series_graph, tmp_path):
    from tessel import _container

    data = bytearray(series_graph.read_bytes())
    header, metadata = _container.read_head_and_metadata(series_graph)
    offset = _container.HEAD_SIZE + header.metadata_length
    for name, length in _container.section_layout(metadata):
        if name == "timeseries":
            break
        offset += length
    else:
        pytest.fail("the saved graph has no timeseries section")
    data[offset + length // 2] ^= 0x40
    damaged = tmp_path / "damaged.tsl"
    damaged.write_bytes(bytes(data))
    assert "the 'timeseries' section of this .tsl file is corrupt" in refusal(damaged, "RETURN 1")
